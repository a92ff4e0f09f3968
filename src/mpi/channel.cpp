/*
 * Carries byte strings between ranks over a duplicated communicator, all under one tag. A sent
 * string moves into a pending list and stays there until MPI reports its request complete;
 * progress, limit_pending and flush take finished entries out and keep the byte count in step.
 * Receiving probes first, so that the buffer can be sized before the message is taken.
 */
#include "mpi/channel.hpp"

#include <limits>
#include <stdexcept>

namespace tovik::mpi {

namespace {
constexpr int kTag = 1;
}

Channel::Channel(MPI_Comm comm) {
    MPI_Comm_dup(comm, &comm_);
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
}

Channel::~Channel() {
    flush();
    MPI_Comm_free(&comm_);
}

void Channel::send(int to, std::string bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("a message between ranks larger than MPI can send at once");
    // The string is stored before MPI_Isend is given its address: MPI reads the buffer and writes
    // the request later, so neither may move until the send completes.
    Pending& p = pending_.emplace_back(Pending{std::move(bytes), MPI_REQUEST_NULL});
    MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, to, kTag, comm_, &p.request);
    pending_bytes_ += p.bytes.size();
}

// Receives the message the probe described, by its source. No other thread may receive on this
// channel between the probe and this call.
Message Channel::take(const MPI_Status& st) {
    int n = 0;
    MPI_Get_count(&st, MPI_BYTE, &n);
    Message m;
    m.source = st.MPI_SOURCE;
    m.bytes.resize(static_cast<std::size_t>(n));
    MPI_Recv(m.bytes.data(), n, MPI_BYTE, st.MPI_SOURCE, kTag, comm_, MPI_STATUS_IGNORE);
    return m;
}

std::optional<Message> Channel::receive() {
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm_, &flag, &st);
    if (!flag) return std::nullopt;
    return take(st);
}

Message Channel::receive_from(int from) {
    MPI_Status st;
    MPI_Probe(from, kTag, comm_, &st);
    return take(st);
}

void Channel::progress() {
    for (auto p = pending_.begin(); p != pending_.end();) {
        int flag = 0;
        MPI_Test(&p->request, &flag, MPI_STATUS_IGNORE);
        if (!flag) {
            ++p;
            continue;
        }
        pending_bytes_ -= p->bytes.size();
        p = pending_.erase(p);
    }
}

void Channel::limit_pending(std::size_t limit) {
    progress();
    // Waits oldest first. With sends of 30, 50 and 20 bytes pending and a limit of 60, it waits
    // for the first two and leaves 20.
    while (pending_bytes_ > limit && !pending_.empty()) {
        MPI_Wait(&pending_.front().request, MPI_STATUS_IGNORE);
        pending_bytes_ -= pending_.front().bytes.size();
        pending_.pop_front();
    }
}

void Channel::flush() { limit_pending(0); }

}  // namespace tovik::mpi
