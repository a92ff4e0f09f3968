/*
 * Turns the changing part of a chain's record into bytes and back. A write puts down the
 * generator's words, then the fields, then the data columns and the genotype columns that differ
 * from the study's. A read takes them in that same order, because nothing in the stream names a
 * field. One list of fields serves both directions: it is handed an object that either puts each
 * field into the stream or fills it from there, so a field added to the list is both saved and
 * restored.
 */
#include "model/matrix_state.hpp"

#include <stdexcept>

namespace tovik {

// Both directions walk the fields in one order, through `Io`.
struct MatrixStateAccess {
    template <class Io>
    static void fields(MatrixData& d, Io& io) {
        io.value(d.move_kind);
        io.value(d.proposed);
        io.value(d.accepted);
        // Found again by every start of a run (calc_maf), so not the study's.
        io.nested(d.missing_ind);
        io.vec(d.nr_missing);
        io.vec(d.maf);
        io.vec(d.active);
        io.vec(d.p_active);
        io.vec(d.risk_parameters);
        io.vec(d.p_risk_parameters);
        io.vec(d.binom_count);
        io.vec(d.trait);
        io.vec(d.env_max);
        io.vec(d.env_min);
        io.value(d.trait_max);
        io.value(d.trait_min);
        io.vec(d.mean);
        io.vec(d.p_mean);
        io.value(d.like);
        io.value(d.p_like);
        io.vec(d.riskset);
        io.vec(d.p_riskset);
        io.vec(d.nr_active);
        io.vec(d.p_nr_active);
        io.vec(d.active_risk_parameters);
        io.vec(d.p_active_risk_parameters);
        io.value(d.sd);
        io.value(d.p_sd);
        io.value(d.nr_riskset);
        io.value(d.p_nr_riskset);
        io.vec(d.adjust);
        io.vec(d.p_adjust);
        io.vec(d.prior_nr_riskset);
        io.vec(d.prior_nr_active);
        io.vec(d.prior_nr_active_dist);
        io.value(d.average_mean);
        io.value(d.midrange);
        io.value(d.kappa);
        io.value(d.iteration);
        io.value(d.list_stride);
        io.vec(d.missing_old_);
        // No number of entries is written for this loop or for the one over sums_, so the record
        // read into must hold as many entries as the one written.
        for (auto& c : d.adjust_cache_) {
            io.vec(c.coef);
            io.vec(c.term);
            io.value(c.valid);
        }
        io.value(d.adjust_cache_next_);
        for (auto& e : d.sums_) {
            io.vec(e.slot);
            io.vec(e.trait);
            io.vec(e.term);
            io.vec(e.start);
            io.value(e.mean_bits);
            io.value(e.total);
            io.value(e.binary);
            io.value(e.has_term);
            io.value(e.valid);
        }
        io.value(d.sums_current_);
        io.value(d.sums_pending_);
    }

    // The columns m does not share with `from`, by number.
    template <class T>
    static void write_columns(const std::vector<SharedColumn<T>>& cols, const std::vector<SharedColumn<T>>& from,
                              ByteWriter& w) {
        // The count goes ahead of the columns so that the reader knows how many to expect. With 5
        // columns of which only column 0 was replaced, the stream holds 5, 1, 0 and then that
        // column's values. A column past the end of `from` has nothing to be shared with and
        // counts as owned.
        std::uint32_t owned = 0;
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (c >= from.size() || !cols[c].same_as(from[c])) ++owned;
        w.put<std::uint64_t>(cols.size());
        w.put(owned);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            // This has to stay the exact opposite of the test that counted `owned`, or the reader
            // would stop too early or run on into the next data.
            if (c < from.size() && cols[c].same_as(from[c])) continue;
            w.put<std::uint32_t>(static_cast<std::uint32_t>(c));
            w.put_array(cols[c].data(), cols[c].size());
        }
    }
    template <class T>
    static void read_columns(std::vector<SharedColumn<T>>& cols, ByteReader& r) {
        if (r.get<std::uint64_t>() != cols.size()) throw std::runtime_error("a chain state of another study");
        const auto owned = r.get<std::uint32_t>();
        for (std::uint32_t k = 0; k < owned; ++k) {
            const auto c = r.get<std::uint32_t>();
            // The number comes from the stream, so it is checked before it is used as an index.
            if (c >= cols.size()) throw std::runtime_error("a chain state of another study");
            std::vector<T> v = r.get_vector<T>();
            if (v.size() != cols[c].size()) throw std::runtime_error("a chain state of another study");
            // Columns the stream does not name keep what m already holds, which is why m must
            // start out with the study's own columns.
            cols[c].assign(std::move(v));
        }
    }

    static void write(const Matrix& m, const Matrix& from, ByteWriter& w) {
        const MatrixData& d = m;
        const MatrixData& f = from;
        std::uint32_t words[Rng::kStateWords];
        m.rg.save_state(words);
        for (const std::uint32_t x : words) w.put(x);
        Writing io{w};
        // The cast is needed only because `fields` also serves reading; Writing takes each field
        // by const reference and changes none.
        fields(const_cast<MatrixData&>(d), io);
        write_columns(d.cols_, f.cols_, w);
        write_columns(d.geno_, f.geno_, w);
    }
    // The generator and fields are overwritten as they are read, so an exception part way leaves m
    // a mixture of two states that must not be run on.
    static void read(Matrix& m, ByteReader& r) {
        MatrixData& d = m;
        std::uint32_t words[Rng::kStateWords];
        for (std::uint32_t& x : words) x = r.get<std::uint32_t>();
        m.rg.load_state(words);
        Reading io{r};
        fields(d, io);
        read_columns(d.cols_, r);
        read_columns(d.geno_, r);
    }

    struct Writing {
        ByteWriter& w;
        template <class T>
        void value(const T& v) {
            w.put(v);
        }
        template <class T>
        void vec(const std::vector<T>& v) {
            w.put_vector(v);
        }
        template <class T>
        void nested(const std::vector<std::vector<T>>& v) {
            w.put<std::uint64_t>(v.size());
            for (const auto& x : v) w.put_vector(x);
        }
    };
    struct Reading {
        ByteReader& r;
        template <class T>
        void value(T& v) {
            r.get_into(v);
        }
        template <class T>
        void vec(std::vector<T>& v) {
            // The vector is replaced whole and takes its length from the stream.
            v = r.get_vector<T>();
        }
        template <class T>
        void nested(std::vector<std::vector<T>>& v) {
            const auto n = r.get<std::uint64_t>();
            // The shift binds first, so the limit is 2^30 lists. It is tested before the resize,
            // so that a damaged count ends in an error and not in a huge allocation.
            if (n > 1u << 30) throw std::runtime_error("a chain state of another study");
            v.resize(static_cast<std::size_t>(n));
            for (auto& x : v) x = r.get_vector<T>();
        }
    };
};

void write_chain_state(const Matrix& m, const Matrix& from, ByteWriter& w) { MatrixStateAccess::write(m, from, w); }

void read_chain_state(Matrix& m, ByteReader& r) { MatrixStateAccess::read(m, r); }

}  // namespace tovik
