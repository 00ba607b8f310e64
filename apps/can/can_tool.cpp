/*
 * Core of the orvx-can command-line tool. RunCanTool reads the arguments with CLI11 into a
 * TCommandLine, checks the numeric options, then hands the words to one of Read, Write, Nmt,
 * Search, Dump or Rig. Each command checks its own words before it opens anything, then opens a
 * channel through ChannelAddress and OpenCanChannel. Read, Write and the naming step of Search
 * wrap that channel in a TCanMaster, while Nmt, Search's probe, Dump and Rig use the channel
 * directly. Every path returns kToolOk, kToolFailed or kToolUsage, and dump and rig poll
 * io.WaitForStop so that they can end early.
 */
#include "can_tool.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include "can/channel/can_channel.h"
#include "can/channel/can_clock.h"
#include "can/master/can_master.h"
#include "can/rig/rig.h"
#include "can_values.h"

namespace {

// Help text that --help prints to Out; a command line with no words prints it to Err and exits
// with the usage status.
const char* kUsage =
    "orvx-can: a small tool for bringing up the option's CAN modules\n"
    "\n"
    "usage:\n"
    "  orvx-can read   <bus> <node> <index> <sub> <type>          read an object (SDO upload)\n"
    "  orvx-can write  <bus> <node> <index> <sub> <type> <value>  write an object (SDO download)\n"
    "  orvx-can nmt    <bus> start|stop|preop|reset|resetcomm <node|all>\n"
    "  orvx-can search <bus> [<first>-<last>]                     list the nodes that answer\n"
    "  orvx-can dump   <bus> [--count N] [--seconds S]            print frames as candump does\n"
    "  orvx-can rig    <bus> [--nimb] [--without M,...] [--seconds S]\n"
    "                  serve the simulated modules (measurement 22 or 29, motor 10, temperature 3,\n"
    "                  oven 12, platform 2; M is one of measurement, motor, temperature, oven, platform)\n"
    "\n"
    "  <bus>    a SocketCAN interface (can0, vcan0), socketcan:<if>, or virtual:<name> (the in-process\n"
    "           bus, for tests)\n"
    "  <node>   1..127; <index> hexadecimal (0x optional); <sub> 0..255\n"
    "  <type>   u8 u16 u32 i8 i16 i32 r32 string domain (domain values: hex bytes, \"01 02 ff\")\n"
    "  options  --timeout <ms> (SDO answer time-out, default 1000; search waits 300)\n"
    "\n"
    "  --version  the tool's version; --help this text\n"
    "\n"
    "exit status: 0 done, 1 the bus or a node refused, 2 wrong command line\n";

// Parsed command line. Words holds the command, then the bus, then the command's own arguments. A
// negative TimeoutMs, Count or Seconds means the option was not given, and each command then picks
// its own default.
struct TCommandLine {
  std::vector<std::string> Words;
  double TimeoutMs = -1.0;
  long Count = -1;
  double Seconds = -1.0;
  bool Nimb = false;
  std::string Without;
};

// Prints the problem with a pointer to --help and always returns kToolUsage, so callers can write
// "return Usage(...)" or use it in a comma expression.
int Usage(TCanToolIo& io, const std::string& problem) {
  io.Err << "orvx-can: " << problem << "\norvx-can --help shows the usage\n";
  return kToolUsage;
}

// Returns null after printing the reason when the bus cannot be opened; an empty error text from
// the opener is shown as "unknown error".
std::unique_ptr<ICanChannel> Open(const std::string& bus, TCanToolIo& io) {
  std::string error;
  auto channel = OpenCanChannel(ChannelAddress(bus), &error);
  if (!channel)
    io.Err << "orvx-can: cannot open " << bus << ": " << (error.empty() ? "unknown error" : error) << "\n";
  return channel;
}

// Node number 1..127, in decimal or with 0x. When allowAll is set, "all" gives 0, and a literal
// "0" is also accepted as 0; otherwise 0 is rejected.
std::optional<uint8_t> Node(const std::string& text, bool allowAll) {
  if (allowAll && text == "all") return 0;
  const auto value = ParseUnsigned(text, 127);
  if (!value || (*value == 0 && !allowAll)) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// Zero-padded hex with a 0x prefix: Hex(0x1008, 4) gives "0x1008". The stream width is only a
// minimum, so a wider value is printed in full.
std::string Hex(uint32_t value, int digits) {
  std::ostringstream s;
  s << "0x" << std::hex;
  s.width(digits);
  s.fill('0');
  s << value;
  return s.str();
}

std::string Where(uint8_t node, uint16_t index, uint8_t sub) {
  return "node " + std::to_string(node) + " object " + Hex(index, 4) + ":" + std::to_string(sub);
}

// Adds the abort code, and its text when it is known, only for the statuses where the master fills
// it in; a send failure gets a hint instead. Any other status is shown as its number only.
std::string Failure(uint16_t status, uint32_t abort) {
  std::string text = "status " + std::to_string(status);
  if (status == VX_ERR_SDO_ABORT || status == VX_ERR_SDO_TIMEOUT || status == VX_BUSY ||
      status == VX_ERR_PROTOCOL) {
    text += ", abort code " + Hex(abort, 8);
    if (const std::string why = AbortCodeText(abort); !why.empty()) text += " (" + why + ")";
  } else if (status == VX_ERR_SEND) {
    text += " (the frame could not be sent: interface down or bus-off)";
  }
  return text;
}

// Opens the bus and starts a master on it with an SDO time-out from --timeout, 1000 ms when none
// was given. Returns null after printing a message when either step fails.
std::unique_ptr<TCanMaster> StartMaster(const std::string& bus, double timeoutMs, TCanToolIo& io) {
  auto channel = Open(bus, io);
  if (!channel) return nullptr;
  TCanMasterConfig config;
  config.SdoTimeoutMs = timeoutMs > 0 ? timeoutMs : 1000.0;
  auto master = std::make_unique<TCanMaster>(std::move(channel), config);
  if (master->Start() != VX_OK) {
    io.Err << "orvx-can: cannot start the CANopen master on " << bus << "\n";
    return nullptr;
  }
  return master;
}

// Object address and value type shared by read and write, filled by ParseObject from words 2 to 5.
struct TObjectArgs {
  uint8_t Node = 0;
  uint16_t Index = 0;
  uint8_t Sub = 0;
  TValueType Type = TValueType::U8;
};

// Parses all four fields first, then reports the first bad one in the order node, index, subindex,
// type. Each report prints the usage message and yields false through the comma expression.
bool ParseObject(const std::vector<std::string>& w, TObjectArgs& a, TCanToolIo& io) {
  const auto node = Node(w[2], false);
  const auto index = ParseIndex(w[3]);
  const auto sub = ParseUnsigned(w[4], 255);
  const auto type = ParseValueType(w[5]);
  if (!node) return Usage(io, "node \"" + w[2] + "\" is not 1..127"), false;
  if (!index) return Usage(io, "index \"" + w[3] + "\" is not a hexadecimal 0..ffff"), false;
  if (!sub) return Usage(io, "subindex \"" + w[4] + "\" is not 0..255"), false;
  if (!type)
    return Usage(io, "type \"" + w[5] + "\" is not one of u8 u16 u32 i8 i16 i32 r32 string domain"), false;
  a = {*node, *index, static_cast<uint8_t>(*sub), *type};
  return true;
}

// Uploads one object and prints it formatted as the requested type. A type whose size does not
// match the answer is reported as a failure, not as a usage error.
int Read(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() != 6) return Usage(io, "read takes <bus> <node> <index> <sub> <type>");
  TObjectArgs a;
  if (!ParseObject(w, a, io)) return kToolUsage;
  auto master = StartMaster(w[1], c.TimeoutMs, io);
  if (!master) return kToolFailed;
  std::vector<uint8_t> data(VX_SDO_MAX_DATA);
  uint32_t length = 0, abort = 0;
  // The master is stopped before the status is checked, so it is stopped whether the read
  // succeeded or not.
  const uint16_t status = master->ReadSdo(a.Node, 1, a.Index, a.Sub, &length, data.data(), &abort);
  master->Stop();
  if (status != VX_OK) {
    io.Err << "orvx-can: read of " << Where(a.Node, a.Index, a.Sub) << " failed: " << Failure(status, abort)
           << "\n";
    return kToolFailed;
  }
  // The buffer was sized for the largest transfer; it is cut to the length the node sent so that
  // FormatValue can compare that length against the type's size.
  data.resize(length);
  std::string text, error;
  if (!FormatValue(a.Type, data, text, &error)) {
    io.Err << "orvx-can: read of " << Where(a.Node, a.Index, a.Sub) << ": " << error << "\n";
    return kToolFailed;
  }
  io.Out << text << "\n";
  return kToolOk;
}

// The value is encoded and its length checked before the bus is opened, so a bad value exits with
// the usage status and sends no frame.
int Write(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() != 7) return Usage(io, "write takes <bus> <node> <index> <sub> <type> <value>");
  TObjectArgs a;
  if (!ParseObject(w, a, io)) return kToolUsage;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodeValue(a.Type, w[6], bytes, &error)) return Usage(io, error);
  if (bytes.size() > VX_SDO_MAX_DATA) return Usage(io, "a value has at most 255 bytes");
  auto master = StartMaster(w[1], c.TimeoutMs, io);
  if (!master) return kToolFailed;
  uint32_t abort = 0;
  const uint16_t status =
      master->WriteSdo(a.Node, 1, a.Index, a.Sub, static_cast<uint32_t>(bytes.size()), bytes.data(), &abort);
  master->Stop();
  if (status != VX_OK) {
    io.Err << "orvx-can: write of " << Where(a.Node, a.Index, a.Sub) << " failed: " << Failure(status, abort)
           << "\n";
    return kToolFailed;
  }
  return kToolOk;
}

// Sends one raw NMT frame without a master. Identifier 0 carries the command byte and then the
// node byte, where "all" becomes node 0.
int Nmt(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() != 4) return Usage(io, "nmt takes <bus> start|stop|preop|reset|resetcomm <node|all>");
  const std::pair<const char*, uint8_t> commands[] = {
      {"start", 0x01}, {"stop", 0x02}, {"preop", 0x80}, {"reset", 0x81}, {"resetcomm", 0x82}};
  std::optional<uint8_t> command;
  for (const auto& [name, code] : commands) {
    if (w[2] == name) command = code;
  }
  if (!command)
    return Usage(io, "NMT command \"" + w[2] + "\" is not start, stop, preop, reset or resetcomm");
  const auto node = Node(w[3], true);
  if (!node) return Usage(io, "node \"" + w[3] + "\" is not 1..127 or all");
  auto channel = Open(w[1], io);
  if (!channel) return kToolFailed;
  TCanFrame frame;
  frame.Id = 0;
  frame.Dlc = 2;
  frame.Data[0] = *command;
  frame.Data[1] = *node;
  if (!channel->Send(frame)) {
    io.Err << "orvx-can: the NMT frame could not be sent on " << w[1] << "\n";
    return kToolFailed;
  }
  return kToolOk;
}

int Search(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() < 2 || w.size() > 3) return Usage(io, "search takes <bus> [<first>-<last>]");
  // With no range every node from 1 to 127 is probed. A single number such as "5" probes only node
  // 5, and "10-3" is rejected because first exceeds last.
  uint8_t first = 1, last = 127;
  if (w.size() == 3) {
    const auto dash = w[2].find('-');
    const auto a = Node(w[2].substr(0, dash), false);
    const auto b = dash == std::string::npos ? a : Node(w[2].substr(dash + 1), false);
    if (!a || !b || *a > *b) return Usage(io, "range \"" + w[2] + "\" is not <first>-<last> within 1..127");
    first = *a;
    last = *b;
  }
  auto channel = Open(w[1], io);
  if (!channel) return kToolFailed;
  // Ask every node for its device type at once and collect who answers (an abort is an answer).
  for (int node = first; node <= last; ++node) {
    TCanFrame request;
    request.Id = 0x600u + static_cast<uint32_t>(node);
    request.Dlc = 8;
    request.Data = {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0};
    // When the transmit queue is full, the send is retried after 2 ms pauses. The 51st failed try
    // gives up with the failed status, which is about 100 ms of waiting for each frame.
    for (int attempt = 0; !channel->Send(request); ++attempt) {
      if (attempt == 50) {
        io.Err << "orvx-can: cannot send on " << w[1] << "\n";
        return kToolFailed;
      }
      CanSleepMs(2);  // transmit queue full: let it drain
    }
  }
  std::set<int> found;
  // Answers are collected for a single window after all requests are out, 300 ms unless --timeout
  // is given. The timeout passed to Receive shrinks as the deadline approaches.
  const double waitMs = c.TimeoutMs > 0 ? c.TimeoutMs : 300.0;
  const double until = CanClockSeconds() + waitMs / 1000.0;
  for (double now = CanClockSeconds(); now < until; now = CanClockSeconds()) {
    TCanFrame frame;
    const int got = channel->Receive(frame, (until - now) * 1000.0);
    if (got < 0) break;
    // Only non-error frames on 0x581..0x5FF count, which maps them to nodes 1..127. Answers from
    // nodes outside the requested range are ignored.
    if (got == 1 && !frame.Error && frame.Id > 0x580 && frame.Id <= 0x5FF) {
      const int node = static_cast<int>(frame.Id - 0x580);
      if (node >= first && node <= last) found.insert(node);
    }
  }
  // The probing channel is released before the master opens its own channel on the same bus.
  channel.reset();
  if (found.empty()) {
    io.Err << "orvx-can: no node answered on " << w[1] << "\n";
    return kToolFailed;
  }
  // If the master cannot start, the nodes that answered are still listed, just without a name.
  auto master = StartMaster(w[1], c.TimeoutMs, io);
  for (const int node : found) {
    io.Out << "node " << node;
    std::vector<uint8_t> data(VX_SDO_MAX_DATA);
    uint32_t length = 0, abort = 0;
    if (master &&
        master->ReadSdo(static_cast<uint8_t>(node), 1, 0x1008, 0, &length, data.data(), &abort) == VX_OK) {
      data.resize(length);
      std::string name;
      // String formatting has no fixed size, so it cannot reject the length, and the error text is
      // not wanted here.
      FormatValue(TValueType::String, data, name, nullptr);
      io.Out << "  " << name;
    }
    io.Out << "\n";
  }
  if (master) master->Stop();
  return kToolOk;
}

// Prints frames until --count frames have been printed, --seconds have passed or a stop is
// requested. With neither option it runs until stopped or until the channel closes.
int Dump(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() != 2) return Usage(io, "dump takes <bus> [--count N] [--seconds S]");
  auto channel = Open(w[1], io);
  if (!channel) return kToolFailed;
  const std::string address = ChannelAddress(w[1]);
  // ChannelAddress always contains a ':', so this takes the part after it: "vcan0" becomes
  // "socketcan:vcan0" and then prints as "vcan0".
  const std::string name = address.substr(address.find(':') + 1);
  const double until = c.Seconds > 0 ? CanClockSeconds() + c.Seconds : -1.0;
  long printed = 0;
  while (c.Count < 0 || printed < c.Count) {
    if (until > 0 && CanClockSeconds() >= until) break;
    if (io.WaitForStop && io.WaitForStop(0)) break;
    TCanFrame frame;
    // The 100 ms receive timeout bounds how long a deadline or stop request can go unnoticed on a
    // quiet bus.
    const int got = channel->Receive(frame, 100);
    if (got < 0) {
      io.Err << "orvx-can: " << w[1] << " closed\n";
      return kToolFailed;
    }
    if (got == 0) continue;
    io.Out << CandumpLine(name, frame.Id, frame.Extended, frame.Rtr, frame.Error, frame.Dlc,
                          frame.Data.data())
           << "\n";
    io.Out.flush();
    ++printed;
  }
  return kToolOk;
}

// Serves the simulated modules until --seconds have passed or a stop is requested. --without
// switches off named modules before the rig starts.
int Rig(const TCommandLine& c, TCanToolIo& io) {
  const auto& w = c.Words;
  if (w.size() != 2) return Usage(io, "rig takes <bus> [--nimb] [--without M,...] [--seconds S]");
  TRigOptions options;
  options.Nimb = c.Nimb;
  std::stringstream without(c.Without);
  // Empty items are skipped, so "motor,,oven" and a trailing comma are accepted; any other unknown
  // name is a usage error.
  for (std::string module; std::getline(without, module, ',');) {
    if (module == "measurement") {
      options.MeasurementModule = false;
    } else if (module == "motor") {
      options.Motor = false;
    } else if (module == "temperature") {
      options.TemperatureModule = false;
    } else if (module == "oven") {
      options.Oven = false;
    } else if (module == "platform") {
      options.PlatformController = false;
    } else if (!module.empty()) {
      return Usage(io, "module \"" + module + "\" is not measurement, motor, temperature, oven or platform");
    }
  }
  auto channel = Open(w[1], io);
  if (!channel) return kToolFailed;
  TRig rig(options);
  if (!rig.Start(std::move(channel))) {
    io.Err << "orvx-can: the rig could not start on " << w[1] << "\n";
    return kToolFailed;
  }
  io.Out << "rig: serving nodes";
  for (const uint8_t node : rig.NodeIds()) io.Out << " " << int{node};
  io.Out << " on " << ChannelAddress(w[1]) << "\n";
  io.Out.flush();
  const double until = c.Seconds > 0 ? CanClockSeconds() + c.Seconds : -1.0;
  while (until < 0 || CanClockSeconds() < until) {
    // The loop waits in steps of at most one second, shortened to the time left. Without a
    // WaitForStop it just sleeps, and the comma expression then yields false.
    const double step = until < 0 ? 1000.0 : std::min(1000.0, (until - CanClockSeconds()) * 1000.0);
    if (io.WaitForStop ? io.WaitForStop(step) : (CanSleepMs(step), false)) break;
  }
  rig.Stop();
  io.Out << "rig: stopped\n";
  return kToolOk;
}

}  // namespace

// Any text containing ':' is taken as a full address, so only plain interface names get the
// socketcan: prefix.
std::string ChannelAddress(const std::string& bus) {
  if (bus.find(':') != std::string::npos) return bus;
  return "socketcan:" + bus;
}

// For a standard frame with id 0x123, DLC 2 and data 11 22, this gives "  vcan0  " + "123" + "
// [2]" + " " + " 11" + " 22". A DLC above 8 is shown and printed as 8.
std::string CandumpLine(const std::string& interfaceName, uint32_t id, bool extended, bool rtr, bool error,
                        uint8_t dlc, const uint8_t* data) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string line = "  " + interfaceName + "  ";
  const auto hex = [&](uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) line += kDigits[(value >> (4 * i)) & 15];
  };
  if (error) {
    // Error frames always print as 8 digits, with that bit added to the id.
    hex(id | 0x20000000U, 8);  // the error flag, as the kernel reports error frames
  } else if (extended) {
    hex(id & 0x1FFFFFFF, 8);
  } else {
    // Standard ids are masked to 11 bits and printed with 3 digits; extended ids are masked to 29
    // bits and printed with 8 digits.
    hex(id & 0x7FF, 3);
  }
  const uint8_t len = dlc > 8 ? 8 : dlc;
  line += "   [";
  line += static_cast<char>('0' + len);
  line += "]";
  // A remote request carries no data, so only its length is shown; an error frame that also has
  // the RTR flag still prints its data.
  if (rtr && !error) return line + "  remote request";
  if (len > 0) line += " ";
  for (uint8_t i = 0; i < len; ++i) {
    line += ' ';
    hex(data[i], 2);
  }
  return line;
}

// Returns the exit status. The help flag is checked before version, and both are checked before
// the numeric options and the command.
int RunCanTool(const std::vector<std::string>& args, TCanToolIo& io) {
  TCommandLine c;
  // The words and options are read with CLI11; the usage stays this tool's own text. A negative
  // number (a value to write) is a word, not an option.
  CLI::App app{"a small tool for bringing up the option's CAN modules", "orvx-can"};
  // Removes CLI11's own help flag so that -h and --help become a plain flag and this tool's usage
  // text is printed instead.
  app.set_help_flag();
  bool help = false, version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_flag("--nimb", c.Nimb);
  app.add_option("--without", c.Without);
  std::string timeout, count, seconds;
  CLI::Option* timeoutOption = app.add_option("--timeout", timeout);
  CLI::Option* countOption = app.add_option("--count", count);
  CLI::Option* secondsOption = app.add_option("--seconds", seconds);
  app.add_option("words", c.Words);
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    for (auto& ch : what)
      if (ch == '\n') ch = ' ';
    return Usage(io, what);
  }
  if (help) {
    io.Out << kUsage;
    return kToolOk;
  }
  if (version) {
    io.Out << "orvx-can " << ORVX_CAN_TOOL_VERSION << "\n";
    return kToolOk;
  }
  // The three numeric options are read as text and checked here with one rule, so "--timeout 0x10"
  // is accepted as 16 and 0 is rejected.
  const struct {
    CLI::Option* Given;
    const char* Name;
    const std::string& Text;
  } numbers[] = {{timeoutOption, "--timeout", timeout},
                 {countOption, "--count", count},
                 {secondsOption, "--seconds", seconds}};
  for (const auto& n : numbers) {
    if (n.Given->count() == 0) continue;
    // The range is 1 to 100000000. The value is converted to each option's field only after it
    // passes this check.
    const auto v = ParseUnsigned(n.Text, 100000000);
    if (!v || *v == 0)
      return Usage(io,
                   std::string(n.Name) + " needs a whole number from 1 to 100000000, not \"" + n.Text + "\"");
    if (n.Given == timeoutOption) c.TimeoutMs = static_cast<double>(*v);
    if (n.Given == countOption) c.Count = static_cast<long>(*v);
    if (n.Given == secondsOption) c.Seconds = static_cast<double>(*v);
  }
  if (c.Words.empty()) {
    io.Err << kUsage;
    return kToolUsage;
  }
  const std::string& command = c.Words[0];
  // Every command takes a bus as its first word, so this one check covers all of them before
  // dispatch.
  if (c.Words.size() < 2) return Usage(io, command + " needs a <bus>");
  if (command == "read") return Read(c, io);
  if (command == "write") return Write(c, io);
  if (command == "nmt") return Nmt(c, io);
  if (command == "search") return Search(c, io);
  if (command == "dump") return Dump(c, io);
  if (command == "rig") return Rig(c, io);
  return Usage(io, "unknown command \"" + command + "\"");
}
