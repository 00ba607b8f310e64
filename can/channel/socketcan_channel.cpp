/*
 * Wraps one raw SocketCAN socket as an ICanChannel. OpenSocketCanChannel creates, configures and
 * binds the socket and pairs it with an eventfd, and the channel owns both descriptors until it is
 * destroyed. Receive polls the socket and the eventfd together, so Close can wake a blocked reader
 * by writing to the eventfd. Once the Closed flag is set, every later Send and Receive fails.
 * ReadOne turns the kernel frame and its nanosecond receive stamp into a TCanFrame on the CAN
 * clock.
 */
#include "can/channel/socketcan_channel.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "can/channel/can_clock.h"

namespace {

class TSocketCanChannel final : public ICanChannel {
 public:
  TSocketCanChannel(int socketFd, int wakeFd) : Fd(socketFd), WakeFd(wakeFd) {}
  ~TSocketCanChannel() override {
    ::close(Fd);
    ::close(WakeFd);
  }

  bool Send(const TCanFrame& frame) override {
    if (Closed.load()) return false;
    can_frame cf{};
    // Standard identifiers are masked to 11 bits and extended ones to 29 bits with CAN_EFF_FLAG
    // set, so Id 0x7E8 goes out unchanged as a standard frame.
    cf.can_id = frame.Extended ? ((frame.Id & CAN_EFF_MASK) | CAN_EFF_FLAG) : (frame.Id & CAN_SFF_MASK);
    if (frame.Rtr) cf.can_id |= CAN_RTR_FLAG;
    // An error frame is what a controller reports; sent, it reaches the other sockets of a virtual
    // interface as one (how test tools play a bus-off on vcan).
    if (frame.Error) cf.can_id = (frame.Id & CAN_ERR_MASK) | CAN_ERR_FLAG;
    // A Dlc above 8 is clamped, so the memcpy never reads past the 8-byte Data array.
    cf.len = frame.Dlc > CAN_MAX_DLEN ? CAN_MAX_DLEN : frame.Dlc;
    std::memcpy(cf.data, frame.Data.data(), cf.len);
    // With MSG_DONTWAIT a full transmit queue makes send fail at once instead of blocking, and a
    // short write also counts as a failure.
    const ssize_t n = ::send(Fd, &cf, sizeof cf, MSG_DONTWAIT);
    return n == static_cast<ssize_t>(sizeof cf);
  }

  int Receive(TCanFrame& frame, double timeoutMs) override {
    if (Closed.load()) return -1;
    pollfd fds[2] = {{Fd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
    // The time-out is rounded up to whole milliseconds and capped to fit poll's int, so 0.3 ms
    // becomes 1 ms; zero or a negative value means an immediate check.
    const int waitMs = timeoutMs > 0.0 ? static_cast<int>(std::min(std::ceil(timeoutMs), 2.0e9)) : 0;
    const int ready = ::poll(fds, 2, waitMs);
    // Checked again after poll, because Close may have ended the wait through the eventfd.
    if (Closed.load()) return -1;
    // An interrupted poll is reported as a time-out, so the caller simply retries.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    // No data on the socket, either because the wait timed out or the eventfd fired: an error or
    // hang-up on the socket reads as closed, anything else as a time-out.
    if (ready == 0 || !(fds[0].revents & POLLIN)) {
      return (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) ? -1 : 0;
    }
    return ReadOne(frame);
  }

  void Close() override {
    // The exchange makes a second Close do nothing. The eventfd is never drained, so later polls
    // would return at once, but the flag makes Receive return -1 before it polls.
    if (Closed.exchange(true)) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(WakeFd, &one, sizeof one);
  }

  double Now() const override { return CanClockSeconds(); }

 private:
  int ReadOne(TCanFrame& frame) {
    can_frame cf{};
    iovec iov{&cf, sizeof cf};
    // Room for one control message carrying the SO_TIMESTAMPNS timespec.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(Fd, &msg, MSG_DONTWAIT);
    // No frame after all (EAGAIN) or a signal counts as a time-out rather than a closed channel.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    // Anything but a classic frame (FD frames are not enabled, so this is a driver oddity): skip.
    if (n != static_cast<ssize_t>(sizeof cf)) return 0;

    // The arrival time on the CAN clock is the fallback when no kernel stamp comes with the frame.
    double stamp = CanClockSeconds();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
        timespec ts{};
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        stamp = CanClockFromRealtime(static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9);
      }
    }

    frame = TCanFrame{};
    // An error frame carries its class in the identifier bits, so the extended and RTR flags are
    // not taken from it.
    frame.Error = (cf.can_id & CAN_ERR_FLAG) != 0;
    frame.Extended = !frame.Error && (cf.can_id & CAN_EFF_FLAG) != 0;
    frame.Rtr = !frame.Error && (cf.can_id & CAN_RTR_FLAG) != 0;
    if (frame.Error) {
      frame.Id = cf.can_id & CAN_ERR_MASK;
    } else {
      frame.Id = frame.Extended ? (cf.can_id & CAN_EFF_MASK) : (cf.can_id & CAN_SFF_MASK);
    }
    frame.Dlc = cf.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : cf.len;
    std::memcpy(frame.Data.data(), cf.data, frame.Dlc);
    frame.TimeStamp = stamp;
    return 1;
  }

  int Fd;
  int WakeFd;
  std::atomic<bool> Closed{false};
};

std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<ICanChannel> OpenSocketCanChannel(const std::string& ifname, std::string* error) {
  // Closes the socket when one is given and leaves the reason in *error.
  auto fail = [&](std::string why, int fd) -> std::unique_ptr<ICanChannel> {
    if (fd >= 0) ::close(fd);
    if (error) *error = std::move(why);
    return nullptr;
  };
  // IFNAMSIZ includes the terminating NUL, so a name of exactly that length would not fit.
  if (ifname.empty() || ifname.size() >= IFNAMSIZ)
    return fail("bad CAN interface name \"" + ifname + "\"", -1);

  const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
  if (fd < 0) return fail(SystemError("socket(PF_CAN)"), -1);

  const unsigned index = ::if_nametoindex(ifname.c_str());
  if (index == 0) return fail(SystemError(("no CAN interface " + ifname).c_str()), fd);

  // Subscribes to every error class, so bus-off and controller problems arrive as error frames.
  const can_err_mask_t errMask = CAN_ERR_MASK;
  if (::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errMask, sizeof errMask) != 0) {
    return fail(SystemError("CAN_RAW_ERR_FILTER"), fd);
  }
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    return fail(SystemError("SO_TIMESTAMPNS"), fd);
  }

  sockaddr_can addr{};
  addr.can_family = AF_CAN;
  addr.can_ifindex = static_cast<int>(index);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return fail(SystemError(("bind " + ifname).c_str()), fd);
  }

  // The eventfd is nonblocking and is used only by Close to wake poll; if it cannot be created,
  // the socket is closed as well.
  const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return fail(SystemError("eventfd"), fd);
  return std::make_unique<TSocketCanChannel>(fd, wakeFd);
}
