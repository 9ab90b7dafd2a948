// The owner of the other end of a loopback connection, read from the
// kernel's connection tables: an IPv4 peer and an IPv6 peer speaking to the
// IPv4-mapped address are both found, and a socket that is not connected
// has no owner.
#include "net/zzSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
};

TEST(PeerUid, TheOwnerOfALoopbackPeerIsFoundForBothAddressFamilies)
{
    Fd listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    ASSERT_EQ(bind(listener.fd, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener.fd, 4), 0);
    ASSERT_EQ(getsockname(listener.fd, (sockaddr*)&a, &l), 0);

    for (int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6, mapped");
        Fd peer(socket(family, SOCK_STREAM, 0));
        int rc;
        if (family == AF_INET) {
            rc = connect(peer.fd, (sockaddr*)&a, sizeof a);
        } else {
            sockaddr_in6 six{};
            six.sin6_family = AF_INET6;
            six.sin6_port = a.sin_port;
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &six.sin6_addr);
            rc = connect(peer.fd, (sockaddr*)&six, sizeof six);
        }
        ASSERT_EQ(rc, 0);
        Fd accepted(accept(listener.fd, nullptr, nullptr));
        ASSERT_GE(accepted.fd, 0);
        EXPECT_EQ(Net_PeerUid(accepted.fd), (int64_t)geteuid());
    }
    EXPECT_EQ(Net_PeerUid(listener.fd), -1);
}

} // namespace
