// The run header of one data file.
#include "model/matrix.hpp"

namespace tovik {

// Writes each setting as a line that begins with "# ", in a fixed order. The labels are output
// text, odd spellings included, so editing one changes what is printed.
void Matrix::print_var() const {
    std::ostream& o = con.out;
    o << "# individuals " << nr_individuals << '\n';
    o << "# SNPs " << nr_snp << '\n';
    o << "# environmental factors " << nr_env << '\n';
    o << "# adjustment " << nr_adjust << '\n';
    // The largest number of risk sets is the matrix's own value, while the smallest, on the next
    // line, is read from the settings.
    o << "# maximum number of risk sets " << max_riskset << '\n';
    o << "# minimun number of risk sets " << set.min_riskset << '\n';
    o << "# maximum number of active parameters " << set.the_max_active << '\n';
    o << "# minimun number of active parameters " << set.the_min_active << '\n';
    o << "# prior for the number of active components " << set.active_prior_p << '\n';
    o << "# prior for the number of risk sets " << set.riskset_prior_p << '\n';
    o << "# the maximum sd " << set.the_max_varians << '\n';
    o << "# kappa multiplied by " << set.kappa_multi << '\n';
    // The two choices, here and at the end, print a sentence for either case, so the header has
    // the same number of lines whatever the settings.
    o << (set.use_midrange ? "# midrange used as xi" : "# the imperical mean used as xi") << '\n';
    o << "# the start varians " << set.start_varians << '\n';
    o << "# the burnin " << set.das_burnin << '\n';
    o << "# the run time " << set.runtime << '\n';
    o << "# the sample rate " << set.sample_rate << '\n';
    o << "# seed used " << set.theseed << '\n';
    o << (higher_mean ? "# higher mean for risk sets" : "# The mean are not assumed to be higher") << '\n';
}

}  // namespace tovik
