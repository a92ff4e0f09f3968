// The classic engine: the written chain on a record (model/matrix.hpp),
// swept by run/chain.cpp's sweep.
#pragma once
#include <memory>

#include "model/matrix.hpp"
#include "run/engine.hpp"
#include "run/sample_view.hpp"

namespace tovik {

// A record as a RunChain. `from` is the study the record was made from
// (what its saved state is written against); the record, its generator and
// `from` outlive the chain unless it owns them.
class RecordChain : public RunChain {
public:
    RecordChain(Matrix& m, const Matrix& from, const Settings& set, Console& con);
    // Owns the record and the generators it draws from.
    RecordChain(std::unique_ptr<Matrix> m, const Matrix& from, const Settings& set,
                std::vector<std::unique_ptr<Rng>> rngs);

    void sweep(int t) override;
    const ChainSample& view() override { return view_.of(m_); }
    SlotMembers members(const ChainSample& view) override;
    void print_sample(int t, bool line, bool block) override;
    int nr_riskset() const override { return m_.nr_riskset; }
    float mean(int s) const override { return m_.mean[static_cast<std::size_t>(s)]; }
    int nr_parameters() const override { return m_.nr_parameters; }
    const KindCounts& proposed() const override { return m_.proposed; }
    const KindCounts& accepted() const override { return m_.accepted; }
    void save(ByteWriter& w) const override;
    void load(ByteReader& r) override;
    ImputedStudy imputed(int file, const StudyBase& study) override;

private:
    std::vector<std::unique_ptr<Rng>> rngs_;
    std::unique_ptr<Matrix> owned_;
    Matrix& m_;
    const Matrix& from_;
    const Settings& set_;
    Console& con_;
    MatrixSampleView view_;
};

std::shared_ptr<Engine> make_classic_engine();

}  // namespace tovik
