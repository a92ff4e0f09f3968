/*
 * Reads a variant file one record at a time into a GenotypeBlock, through a Reader that read_vcf
 * builds for a single call. open() settles the format, the header and the samples first, because
 * later steps divide by its sample count. read() names each record, passes over those not wanted
 * and hands the rest to read_site(), which loads the FORMAT arrays and picks a code for each
 * sample. The arrays, the record and site_ are shared state, so the helpers see just the record
 * read last.
 */
#include "io/vcf/vcf_reader.hpp"

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "util/console.hpp"

namespace tovik::io {

namespace {

struct FileCloser {
    void operator()(htsFile* f) const { hts_close(f); }
};
struct HeaderFree {
    void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
};
struct RecordFree {
    void operator()(bcf1_t* r) const { bcf_destroy(r); }
};

// A FORMAT field of the current record: its values for every sample.
template <typename T>
struct FormatValues {
    // htslib grows this buffer with realloc and records its size in capacity, so it is reused from
    // site to site and released with free. A copy would free it twice, hence the deleted copy
    // operations.
    T* data = nullptr;
    int capacity = 0;
    int count = -1;  // values written; negative when the record lacks the field
    FormatValues() = default;
    FormatValues(const FormatValues&) = delete;
    FormatValues& operator=(const FormatValues&) = delete;
    ~FormatValues() { std::free(data); }
};

// The header keeps INFO, FILTER and FORMAT names in one dictionary, so a known id is not enough:
// the second test asks whether it was declared as FORMAT.
bool has_format(const bcf_hdr_t* hdr, const char* tag) {
    const int id = bcf_hdr_id2int(hdr, BCF_DT_ID, tag);
    return id >= 0 && bcf_hdr_idinfo_exists(hdr, BCF_HL_FMT, id);
}

bool vector_end(float x) { return bcf_float_is_vector_end(x) != 0; }
bool vector_end(std::int32_t x) { return x == bcf_int32_vector_end; }
// For floats, missing and vector end are two particular NaN bit patterns. std::isnan would not
// tell them from each other or from an ordinary NaN.
bool missing_value(float x) { return bcf_float_is_missing(x) != 0; }
bool missing_value(std::int32_t x) { return x == bcf_int32_missing; }
bool usable(float x) { return !missing_value(x) && !vector_end(x); }
bool usable(std::int32_t x) { return !missing_value(x) && !vector_end(x); }

class Reader {
public:
    Reader(const std::string& path, const SnpChoice& choice, bool gp, float threshold, GenotypeLayout layout)
        : path_(path), choice_(choice), gp_(gp), threshold_(threshold), packed_(layout == GenotypeLayout::Packed) {}

    GenotypeBlock read();

private:
    [[noreturn]] void fail(const std::string& what) const { throw UserError{path_ + ": " + what}; }
    [[noreturn]] void fail_site(const std::string& what) const { fail("site " + site_ + ": " + what); }
    [[noreturn]] void fail_cell(int sample, const std::string& what) const {
        fail("site " + site_ + ", sample " + block_.samples[static_cast<std::size_t>(sample)] + ": " + what);
    }
    void open();
    std::string site_name() const;
    void read_site();
    // The genotype code of the sample's call, 0 for a missing call or a
    // site without GT.
    int called(int sample);
    // The sample's three values of a FORMAT field as probabilities, if it
    // has them.
    bool gp_of(int sample, float p[3]);
    bool probabilities_of(int sample, float p[3]);
    template <typename T>
    bool three(FormatValues<T>& f, const char* tag, int sample, T out[3]);

    // path_ and choice_ are references: the caller's objects must live as long as the Reader.
    const std::string& path_;
    const SnpChoice& choice_;
    const bool gp_;
    const float threshold_;
    const bool packed_;
    std::unique_ptr<htsFile, FileCloser> file_;
    std::unique_ptr<bcf_hdr_t, HeaderFree> hdr_;
    std::unique_ptr<bcf1_t, RecordFree> rec_;
    int n_ = 0;
    // Name of the last record unpacked, wanted or not; the error messages rely on it.
    std::string site_;
    FormatValues<std::int32_t> gt_, pl_;
    FormatValues<float> gpv_, gl_;
    GenotypeBlock block_;
};

void Reader::open() {
    // Cleared so that an old error is not reported as the reason when htslib fails without setting
    // errno.
    errno = 0;
    file_.reset(hts_open(path_.c_str(), "r"));
    if (!file_)
        fail(std::string("cannot read the VCF file: ") + (errno ? std::strerror(errno) : "htslib cannot open it"));
    const htsExactFormat format = hts_get_format(file_.get())->format;
    if (format != vcf && format != bcf) fail("not a VCF or BCF file");
    hdr_.reset(bcf_hdr_read(file_.get()));
    if (!hdr_) fail("the VCF header cannot be read (htslib's own message says why)");
    rec_.reset(bcf_init());
    if (!rec_) throw std::bad_alloc();
    n_ = bcf_hdr_nsamples(hdr_.get());
    // Also keeps n_ above 0 for the divisions in three() and called().
    if (n_ == 0) fail("the VCF holds no sample (no genotype columns after FORMAT)");
    if (!gp_ && !has_format(hdr_.get(), "GT"))
        fail("the header declares no FORMAT/GT (genotype calls); --gp reads FORMAT/GP instead");
    if (gp_ && !has_format(hdr_.get(), "GP")) fail("--gp reads FORMAT/GP, which the header does not declare");
    std::unordered_map<std::string, int> seen;
    for (int i = 0; i < n_; ++i) {
        std::string name = hdr_->samples[i];
        if (const auto [it, fresh] = seen.emplace(name, i); !fresh)
            fail("the sample name '" + name + "' appears twice (samples " + std::to_string(it->second + 1) + " and " +
                 std::to_string(i + 1) + ")");
        block_.samples.push_back(std::move(name));
    }
    block_.sample_lines.assign(static_cast<std::size_t>(n_), 0);
    block_.fixed_by_gp.assign(static_cast<std::size_t>(n_), 0);
    if (packed_) block_.packed = PackedGenotypes(n_, 0);
}

// Needs the record unpacked up to its strings. htslib positions count from 0, so pos 999 on
// chromosome 1 with REF A and ALT G gives 1:1000:A:G. Further ALT alleles follow after commas, and
// a site without ALT ends in a dot.
std::string Reader::site_name() const {
    const bcf1_t* r = rec_.get();
    if (std::strcmp(r->d.id, ".") != 0) return r->d.id;
    std::ostringstream s;
    s << bcf_seqname_safe(hdr_.get(), r) << ':' << r->pos + 1;
    for (int a = 0; a < r->n_allele; ++a) s << (a < 2 ? ':' : ',') << r->d.allele[a];
    if (r->n_allele < 2) s << ":.";
    return s.str();
}

// Finds the sample's slice of the site's flat array: 12 values for 4 samples make a width of 3,
// and sample 2 starts at index 6. Returns false when the sample has no values; a wrong number of
// values throws, since it cannot be matched to the three genotypes.
template <typename T>
bool Reader::three(FormatValues<T>& f, const char* tag, int sample, T out[3]) {
    if (f.count <= 0) return false;
    if (f.count % n_ != 0) {
        std::ostringstream msg;
        msg << "FORMAT/" << tag << " holds " << f.count << " values for " << n_ << " samples";
        fail_site(msg.str());
    }
    // htslib pads every sample to the widest one: a "." is one missing
    // value, so a site of "." only is one value per sample.
    const int width = f.count / n_;
    const T* v = f.data + static_cast<std::ptrdiff_t>(width) * sample;
    int len = 0;
    while (len < width && !vector_end(v[len])) ++len;
    if (len == 0 || (len == 1 && missing_value(v[0]))) return false;
    if (len != 3) {
        std::ostringstream msg;
        msg << "FORMAT/" << tag << " holds " << len << " value" << (len == 1 ? "" : "s")
            << "; a biallelic diploid site has 3";
        fail_cell(sample, msg.str());
    }
    // One missing value among the three makes the whole triple unusable, and this is not an error.
    if (!usable(v[0]) || !usable(v[1]) || !usable(v[2])) return false;
    std::copy(v, v + 3, out);
    return true;
}

bool Reader::gp_of(int sample, float p[3]) {
    if (!three(gpv_, "GP", sample, p)) return false;
    for (int k = 0; k < 3; ++k) {
        // The missing patterns were sorted out in three(), so a NaN found here was written as a
        // value in the file.
        if (!std::isfinite(p[k])) {
            std::ostringstream msg;
            msg << "the probability " << p[k] << " is not a finite number";
            fail_cell(sample, msg.str());
        }
    }
    return true;
}

// Tries GP, then PL, then GL, and stops at the first that the sample has. read_site() asks for
// this only after the call came out missing, so a field of the wrong length goes unnoticed in
// samples with a call.
bool Reader::probabilities_of(int sample, float p[3]) {
    if (gp_of(sample, p)) return true;
    std::int32_t pl[3];
    if (three(pl_, "PL", sample, pl)) {
        const int v[3] = {pl[0], pl[1], pl[2]};
        probabilities_from_pl(v, p);
        return true;
    }
    float gl[3];
    return three(gl_, "GL", sample, gl) && probabilities_from_gl(gl, p);
}

// Counts the alleles up to the vector end that pads shorter calls, then adds the ALT copies to 1:
// 0/0 gives 1, 0/1 gives 2 and 1/1 gives 3. One missing allele is enough for code 0, so ./1 is
// missing too. A haploid 1 has one allele that is not missing and throws.
int Reader::called(int sample) {
    if (gt_.count < 0) return 0;
    const int ploidy = gt_.count / n_;
    const std::int32_t* a = gt_.data + static_cast<std::ptrdiff_t>(sample) * ploidy;
    int len = 0;
    bool absent = false;
    while (len < ploidy && a[len] != bcf_int32_vector_end) absent |= bcf_gt_is_missing(a[len++]) != 0;
    // A lone "." is the short form of a missing call.
    if (len != 2 && !(len == 1 && absent)) {
        std::ostringstream msg;
        msg << "the call has " << len << " allele" << (len == 1 ? "" : "s") << "; tovik reads diploid calls only";
        fail_cell(sample, msg.str());
    }
    if (absent) return 0;
    int alt = 0;
    for (int k = 0; k < 2; ++k) {
        const int allele = bcf_gt_allele(a[k]);
        if (allele > 1) fail_cell(sample, "the call names allele " + std::to_string(allele) + " of a biallelic site");
        alt += allele;
    }
    return 1 + alt;
}

void Reader::read_site() {
    bcf_hdr_t* h = hdr_.get();
    bcf1_t* r = rec_.get();
    // Index this site will have in the block. It is taken before the name is appended, and skipped
    // sites use up no index.
    const int snp = static_cast<int>(block_.snp_names.size());
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(n_), 0);
    auto missing = [&](int i, const float p[3]) {
        MissingCell cell;
        cell.individual = i;
        cell.snp = snp;
        std::copy(p, p + 3, cell.p);
        block_.missing.push_back(cell);
    };
    gpv_.count = bcf_get_format_float(h, r, "GP", &gpv_.data, &gpv_.capacity);
    gt_.count = bcf_get_genotypes(h, r, &gt_.data, &gt_.capacity);
    // With --gp a cell without GP (or a site without it) keeps its call.
    if (!gp_ && gt_.count < 0) fail_site("the site has no FORMAT/GT (genotype calls)");
    pl_.count = bcf_get_format_int32(h, r, "PL", &pl_.data, &pl_.capacity);
    gl_.count = bcf_get_format_float(h, r, "GL", &gl_.data, &gl_.capacity);
    // Which cells GP fixed, where a filter may drop the site after.
    const bool by_site = gp_ && choice_.filters && choice_.filters->by_genotypes();
    // One row for each stored site, so a row has the same index as the site's name.
    if (by_site) block_.fixed_cells.emplace_back(static_cast<std::size_t>(n_), false);
    for (int i = 0; i < n_; ++i) {
        const auto at = static_cast<std::size_t>(i);
        float p[3];
        if (gp_ && gp_of(i, p)) {
            codes[at] = static_cast<std::uint8_t>(fixed_genotype(p, threshold_));
            if (codes[at] == 0) missing(i, p);
            else {
                ++block_.fixed_by_gp[at];
                if (by_site) block_.fixed_cells.back()[at] = true;
            }
            continue;
        }
        codes[at] = static_cast<std::uint8_t>(called(i));
        if (codes[at] == 0 && probabilities_of(i, p)) missing(i, p);
    }
    if (packed_) {
        // Two bits per sample, 32 samples to a word: sample 33 goes into word 1, shifted by 2. The
        // values are joined with OR, so the words must start at zero.
        std::uint64_t* words = block_.packed.add_snp();
        for (int i = 0; i < n_; ++i)
            words[i / 32] |= static_cast<std::uint64_t>(codes[static_cast<std::size_t>(i)]) << (2 * (i % 32));
    } else {
        block_.codes.push_back(std::move(codes));
    }
    block_.snp_names.push_back(site_);
    // GT counts ALT copies: ALT is the counted allele.
    block_.snp_sites.push_back({bcf_seqname_safe(h, r), static_cast<std::int64_t>(r->pos) + 1,
                                r->n_allele > 1 ? r->d.allele[1] : ".", r->n_allele > 0 ? r->d.allele[0] : "."});
}

GenotypeBlock Reader::read() {
    block_.label = path_;
    open();
    int status = 0;
    // bcf_read gives 0 for a record, -1 at the end of the file and a lower value on an error,
    // which is reported after the loop.
    while ((status = bcf_read(file_.get(), hdr_.get(), rec_.get())) == 0) {
        if (bcf_unpack(rec_.get(), BCF_UN_STR) != 0) fail("a record after site " + site_ + " cannot be read");
        site_ = site_name();
        if (!choice_.wants(site_)) continue;
        // The region is tested before the allele count, so a multiallelic site outside the region
        // is counted as outside and does not enter the warning.
        if (!choice_.in_region(bcf_seqname_safe(hdr_.get(), rec_.get()), static_cast<std::int64_t>(rec_->pos) + 1)) {
            ++block_.outside_region;
            if (!choice_.all) block_.outside_region_names.push_back(site_);
            continue;
        }
        if (rec_->n_allele != 2) {
            block_.skipped_snps.push_back(site_);
            continue;
        }
        read_site();
    }
    if (status < -1)
        fail((site_.empty() ? std::string("the first record") : "the record after site " + site_) +
             " cannot be read (a malformed or truncated file; htslib's own message says more)");
    if (const std::size_t skipped = block_.skipped_snps.size(); skipped > 0) {
        std::ostringstream msg;
        msg << "tovik: warning: " << path_ << ": " << skipped << " site" << (skipped == 1 ? " is" : "s are")
            << " not biallelic and " << (skipped == 1 ? "is" : "are")
            << " skipped (the first: " << block_.skipped_snps.front() << ")";
        block_.warnings.push_back(msg.str());
    }
    if (packed_) block_.packed.shrink_to_fit();
    // Moves the result out, so read() can be called just once on a Reader.
    return std::move(block_);
}

}  // namespace

void probabilities_from_pl(const int pl[3], float p[3]) {
    const int best = std::min({pl[0], pl[1], pl[2]});
    double w[3], sum = 0;
    for (int k = 0; k < 3; ++k) sum += w[k] = std::pow(10.0, -(static_cast<double>(pl[k]) - best) / 10.0);
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(w[k] / sum);
}

// The largest GL gets weight 1, as the best PL does above. A single -inf is accepted and gets
// probability 0: -0.5, -1.5, -inf gives about 0.909, 0.091, 0. The NaN tests are separate because
// std::max can pass over a NaN, depending on its place.
bool probabilities_from_gl(const float gl[3], float p[3]) {
    const double best = std::max({gl[0], gl[1], gl[2]});
    if (!std::isfinite(best) || std::isnan(gl[0]) || std::isnan(gl[1]) || std::isnan(gl[2])) return false;
    double w[3], sum = 0;
    for (int k = 0; k < 3; ++k) sum += w[k] = std::pow(10.0, static_cast<double>(gl[k]) - best);
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(w[k] / sum);
    return true;
}

GenotypeBlock read_vcf(const std::string& path, const SnpChoice& choice, bool gp, float threshold,
                       GenotypeLayout layout) {
    return Reader(path, choice, gp, threshold, layout).read();
}

}  // namespace tovik::io
