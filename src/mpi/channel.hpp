// Messages between the ranks of an MPI job, on a communicator of their own:
// sends that never block the sender (each buffer is kept until MPI is done
// with it), and receives that look for what has come.
#pragma once
#include <mpi.h>

#include <cstddef>
#include <list>
#include <optional>
#include <string>

namespace tovik::mpi {

struct Message {
    int source = 0;
    std::string bytes;
};

class Channel {
public:
    // A duplicate of `comm`, so that no other message can be taken for one of these.
    explicit Channel(MPI_Comm comm);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    MPI_Comm comm() const { return comm_; }
    int rank() const { return rank_; }
    int size() const { return size_; }

    void send(int to, std::string bytes);
    // The next message that has come (from any rank), if any.
    std::optional<Message> receive();
    // The next message from `from`, waiting for it.
    Message receive_from(int from);
    // Releases the buffers of finished sends.
    void progress();
    // Waits while more than `limit` bytes are still being sent.
    void limit_pending(std::size_t limit);
    // Waits until every send is done.
    void flush();

private:
    Message take(const MPI_Status& st);
    struct Pending {
        std::string bytes;
        MPI_Request request;
    };
    MPI_Comm comm_ = MPI_COMM_NULL;
    int rank_ = 0, size_ = 1;
    std::list<Pending> pending_;  // stable places for the buffers and requests
    std::size_t pending_bytes_ = 0;
};

}  // namespace tovik::mpi
