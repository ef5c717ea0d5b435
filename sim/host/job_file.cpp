// Job file reader. The tables are read in a fixed order whatever their order in the file:
// [board] and [device] first, so that the socket faults can be checked against the
// device's geometry, then [sockets], [job] and [special_features].
#include "job_file.h"

#include "device_catalog.h"

#include <toml++/toml.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <algorithm>
#include <limits>
#include <sstream>

namespace sim {

namespace {

namespace fs = std::filesystem;

// Reads a TOML job file into a Job, or throws a JobFileError that names the place and the reason.
// Text from a file, standard input or a caller is bounded in size and in key depth before the TOML
// parser sees it; the parsed tree then goes through a Reader. The Reader fills the Job table by
// table, each step relying on what earlier ones stored: the geometry limits socket faults and
// image size, and the skip flags limit the read socket. Rules that span tables, or that concern
// missing ones, are checked last.
constexpr std::array<std::string_view, 8> kOperations = {
    "idcheck", "blankcheck", "erase", "program", "verify", "read", "program-verify", "read-verify",
};

// This one key is used for the numeric check, the lookup of the scheme and the test that the job
// names one, so the three cannot drift apart.
constexpr std::string_view kSchemeKey = "Bad block handling type";
// Special features that the host and the engine read as numbers; a text there would reach
// the scheme as a missing value.
constexpr std::array<std::string_view, 2> kNumberFeatures = {kSchemeKey, "BB: max allowed"};
constexpr const char* kStdinName = "<stdin>";

// One line per device record for messages: "x16-4096, x8-512, ... (nandjob devices ...)".
std::string record_list() {
  // Built from the device records themselves, so an error message lists a newly added record
  // without a change here.
  std::string list;
  for (const DeviceRecord& r : device_records()) list += (list.empty() ? "" : ", ") + std::string(r.name);
  return "the records are " + list + " (nandjob devices lists their geometry)";
}

const char* type_text(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// One key of a table and how to read its value.
struct Field {
  // The callbacks capture locals of the calling method by reference, so a field list must not be
  // kept beyond the read_table call it is built for.
  std::string_view key;
  std::function<void(const toml::node&)> read;
};

// One Reader serves one load. Its reading methods are const and put their results into the Job
// passed to them; an error leaves by exception, so a half-filled Job never reaches the caller. The
// context is held by reference and must outlive the Reader.
class Reader {
 public:
  Reader(const std::string& name, fs::path folder, const JobFileContext& context)
      : name_(name), folder_(std::move(folder)), context_(context) {}

  Job read(const toml::table& root);

 private:
  // Where an error is reported: the table (empty at the top level) and the key.
  struct Place {
    std::string table;
    std::string key;
  };

  // Builds, for example, a.toml:7: [job] key "type": expected a string, found an integer. A line
  // of 0 means that no position is known, as for a table that is absent, and the number is then
  // left out. Keys pass through shown_text because they come from the file and may hold control
  // characters.
  [[noreturn]] void fail(const toml::source_region& where, const Place& place, std::string_view what) const {
    std::ostringstream out;
    out << name_;
    if (where.begin.line != 0) out << ':' << where.begin.line;
    out << ": ";
    if (!place.table.empty()) out << '[' << place.table << "] ";
    if (!place.key.empty()) out << "key " << shown_text(place.key) << ": ";
    out << what;
    throw JobFileError(out.str());
  }

  [[noreturn]] void wrong_type(const toml::node& node, const Place& place, std::string_view expected) const {
    fail(node.source(), place, std::string("expected ") + std::string(expected) + ", found " + type_text(node));
  }

  // Reads every key of table through fields; a key not among them is an error.
  // An inline table inside a table names its keys with key_prefix ("image.").
  void read_table(const toml::table& table, const std::string& table_name, const std::vector<Field>& fields,
                  std::string_view key_prefix = {}) const {
    // The TOML library hands out keys in its sorted order, not in the file's order. A field's
    // callback must therefore not count on another key having been read; checks that involve two
    // keys belong after this call, as in read_device, read_image and read_job. A key that is
    // absent runs no callback and leaves the default in place.
    for (auto&& [key, node] : table) {
      const Field* field = nullptr;
      for (const Field& f : fields)
        if (f.key == key.str()) field = &f;
      if (!field) fail(key.source(), {table_name, std::string(key_prefix) + std::string(key.str())}, "unknown key");
      field->read(node);
    }
  }

  const toml::table& as_table(const toml::node& node, const Place& place) const {
    const toml::table* table = node.as_table();
    if (!table) wrong_type(node, place, "a table");
    return *table;
  }

  bool as_bool(const toml::node& node, const Place& place) const {
    const auto* v = node.as_boolean();
    if (!v) wrong_type(node, place, "true or false");
    return v->get();
  }

  std::string as_string(const toml::node& node, const Place& place) const {
    const auto* v = node.as_string();
    if (!v) wrong_type(node, place, "a string");
    return v->get();
  }

  // Both bounds are inclusive. No conversion takes place: 4.0 is a floating-point node and is
  // refused, even though its value is whole. The signed 64-bit range lets callers check the full
  // u32 range and negative numbers before they narrow the value.
  s64 as_integer(const toml::node& node, const Place& place, s64 low, s64 high, std::string_view expected) const {
    const auto* v = node.as_integer();
    if (!v) wrong_type(node, place, expected);
    const s64 value = v->get();
    if (value < low || value > high) {
      std::ostringstream what;
      what << value << " out of range: expected " << expected;
      fail(node.source(), place, what.str());
    }
    return value;
  }

  // The narrowing cast keeps the value, because low is unsigned and high is at most 4294967295.
  // With the default high the message names just the lower bound, but the upper one is still
  // enforced.
  u32 as_u32(const toml::node& node, const Place& place, u32 low = 0,
             u32 high = std::numeric_limits<u32>::max()) const {
    std::ostringstream expected;
    if (high == std::numeric_limits<u32>::max())
      expected << "an integer of at least " << low;
    else
      expected << "an integer from " << low << " to " << high;
    return static_cast<u32>(as_integer(node, place, low, high, expected.str()));
  }

  const toml::array& as_array(const toml::node& node, const Place& place, std::string_view expected) const {
    const toml::array* array = node.as_array();
    if (!array) wrong_type(node, place, expected);
    return *array;
  }

  // An array of integers, each below limit.
  std::vector<u32> as_list(const toml::node& node, const Place& place, std::string_view what, u64 limit) const {
    // The limit is exclusive: with 128 blocks, 127 passes and 128 fails with "block 128 outside 0
    // to 127". Order and duplicates are kept, and an empty array gives an empty list. Errors point
    // at the offending element, not at the array.
    const std::string expected = std::string("an array of ") + std::string(what) + " numbers";
    std::vector<u32> list;
    for (const toml::node& item : as_array(node, place, expected)) {
      const auto* v = item.as_integer();
      if (!v) wrong_type(item, place, "an integer");
      if (v->get() < 0 || static_cast<u64>(v->get()) >= limit) {
        std::ostringstream text;
        text << std::string(what) << ' ' << v->get() << " outside 0 to " << limit - 1;
        fail(item.source(), place, text.str());
      }
      list.push_back(static_cast<u32>(v->get()));
    }
    return list;
  }

  // An array of integer tuples of n elements each, every element checked by bounds.
  std::vector<std::vector<u32>> as_tuples(const toml::node& node, const Place& place, std::string_view shape,
                                          const std::vector<std::pair<std::string_view, u32>>& bounds) const {
    // The bounds give the name and exclusive limit of each position, and their count sets the
    // tuple length. For [block, page] pairs on a device of 128 blocks with 32 pages, [127, 31]
    // passes, [127, 32] fails on the page, and [127] fails on its length.
    const std::string expected = std::string("an array of ") + std::string(shape);
    std::vector<std::vector<u32>> tuples;
    for (const toml::node& item : as_array(node, place, expected)) {
      const toml::array* tuple = item.as_array();
      if (!tuple || tuple->size() != bounds.size()) {
        fail(item.source(), place, std::string("expected ") + std::string(shape) + ", found " +
                                       (tuple ? std::to_string(tuple->size()) + " elements" : type_text(item)));
      }
      std::vector<u32> values;
      for (std::size_t i = 0; i < bounds.size(); ++i) {
        // The size test above makes this dereference valid, as i stays below the tuple's size.
        const toml::node& element = *tuple->get(i);
        const auto [what, limit] = bounds[i];
        const auto* v = element.as_integer();
        if (!v) wrong_type(element, place, std::string("an integer ") + std::string(what));
        if (v->get() < 0 || static_cast<u64>(v->get()) >= limit) {
          std::ostringstream text;
          text << std::string(what) << ' ' << v->get() << " outside 0 to " << limit - 1;
          fail(element.source(), place, text.str());
        }
        values.push_back(static_cast<u32>(v->get()));
      }
      tuples.push_back(std::move(values));
    }
    return tuples;
  }

  void read_board(const toml::table& table, Job& job) const;
  void read_device(const toml::table& table, Job& job) const;
  void read_sockets(const toml::table& table, Job& job) const;
  void read_socket(const toml::table& table, const std::string& table_name, const NandGeometry& geometry,
                   SocketSetup& socket) const;
  void read_job(const toml::table& table, Job& job) const;
  void read_image(const toml::node& node, Job& job) const;
  void check_image_file(const toml::node& node, const Place& place, const ImageSource& image,
                        const NandGeometry& g) const;
  void read_special_features(const toml::table& table, Job& job) const;

  void check_whole(const toml::table& root, const Job& job) const;

  std::string name_;
  fs::path folder_;
  const JobFileContext& context_;
};

void Reader::read_board(const toml::table& table, Job& job) const {
  read_table(table, "board", {
      {"type", [&](const toml::node& n) {
         job.board.type = static_cast<int>(as_integer(n, {"board", "type"}, 0, 2, "1, 2 or 0 (unknown board)"));
       }},
      {"fpga", [&](const toml::node& n) {
         // Named once because both the type error and the unknown-name error report it.
         const Place place{"board", "fpga"};
         const std::string text = as_string(n, place);
         const auto fpga = parse_fpga(text);
         if (!fpga) {
           fail(n.source(), place,
                "unknown FPGA " + shown_text(text) +
                    ": expected standard, x16-tsop, accelerated-N, accelerated-f110-N or streaming-N");
         }
         // Replaces kind, version and revision together, so nothing of the default configuration
         // is mixed with the named one.
         job.board.fpga = *fpga;
       }},
  });
}

void Reader::read_device(const toml::table& table, Job& job) const {
  // A reference into the job: the keys below overwrite single fields of the geometry already
  // there, and fields without a key keep their defaults until the record is settled after the
  // loop.
  NandGeometry& g = job.board.device;
  const DeviceRecord* named = nullptr;
  read_table(table, "device", {
      {"record", [&](const toml::node& n) {
         const std::string name = as_string(n, {"device", "record"});
         named = find_device_record(name);
         if (!named) fail(n.source(), {"device", "record"}, "unknown device record " + shown_text(name) + ": " + record_list());
       }},
      {"bus_width", [&](const toml::node& n) {
         g.bus_width = static_cast<u32>(as_integer(n, {"device", "bus_width"}, 8, 16, "8 or 16"));
         // The range test lets 9 to 15 through, so the two permitted widths are tested here.
         if (g.bus_width != 8 && g.bus_width != 16) fail(n.source(), {"device", "bus_width"}, "expected 8 or 16");
       }},
      {"main_bytes", [&](const toml::node& n) { g.main_bytes = as_u32(n, {"device", "main_bytes"}, 1); }},
      {"spare_bytes", [&](const toml::node& n) { g.spare_bytes = as_u32(n, {"device", "spare_bytes"}, 0); }},
      {"pages_per_block", [&](const toml::node& n) {
         g.pages_per_block = as_u32(n, {"device", "pages_per_block"}, 1, 4096);
       }},
      {"blocks", [&](const toml::node& n) { g.blocks = as_u32(n, {"device", "blocks"}, 1, 1u << 20); }},
      {"dies", [&](const toml::node& n) { g.dies = as_u32(n, {"device", "dies"}, 1, 8); }},
  });
  if (named) {
    // The record gives the geometry; a key beside it may only repeat what it says.
    static constexpr std::pair<std::string_view, u32 NandGeometry::*> shape[] = {
        {"bus_width", &NandGeometry::bus_width},   {"main_bytes", &NandGeometry::main_bytes},
        {"spare_bytes", &NandGeometry::spare_bytes}, {"pages_per_block", &NandGeometry::pages_per_block},
        {"blocks", &NandGeometry::blocks},         {"dies", &NandGeometry::dies},
    };
    // The keys have already been written into g, so their values are saved before the record's
    // geometry replaces them. Without this copy the comparison below would compare the record with
    // itself.
    const NandGeometry given = g;
    g = named->geometry();
    // Walks the keys written in the file rather than all geometry fields: a field without a key
    // holds a default that may well differ from the record. With record = "x8-512", blocks = 128
    // is accepted as a repetition and blocks = 256 is refused.
    for (auto&& [key, node] : table)
      for (const auto& [name, field] : shape)
        if (key.str() == name && given.*field != g.*field)
          fail(node.source(), {"device", std::string(name)},
               std::to_string(given.*field) + " differs from device record \"" + std::string(named->name) + "\" (" +
                   named->summary() + ")");
    job.device_record = std::string(named->name);
    return;
  }
  // The module's records must describe the dies: a geometry is one of the records.
  const DeviceRecord* record = device_record_for(g);
  // The match must be exact in every compared field. An 8-bit bus, 2048 + 64 bytes, 64 pages and
  // 128 blocks give "x8-2048"; the same shape with 100 blocks matches nothing. A record describes
  // one die, so dies = 2 without a record name ends here too.
  if (!record) {
    fail(table.source(), {"device", ""},
         "no device record has this geometry (" + std::to_string(g.bus_width) + "-bit, " +
             std::to_string(g.main_bytes) + " + " + std::to_string(g.spare_bytes) + " bytes a page, " +
             std::to_string(g.pages_per_block) + " pages, " + std::to_string(g.blocks) + " blocks" +
             (g.dies != 1 ? ", " + std::to_string(g.dies) + " dies" : std::string()) + "): " + record_list());
  }
  job.device_record = std::string(record->name);
}

void Reader::read_socket(const toml::table& table, const std::string& t, const NandGeometry& geometry,
                         SocketSetup& socket) const {
  SocketFaults& f = socket.faults;
  // Limits for the faults below, taken from the geometry that read_device settled. If the sockets
  // were read first, the faults would be checked against the default device.
  const u32 blocks = geometry.blocks;
  const u32 pages = geometry.pages_per_block;
  const u32 page_bytes = geometry.page_bytes();
  auto block_list = [&](const toml::node& n, const std::string& key) {
    return as_list(n, {t, key}, "block", blocks);
  };
  // Turns the checked two-element tuples into the pairs that the fault lists hold; as_tuples has
  // already ensured that both elements exist.
  auto page_list = [&](const toml::node& n, const std::string& key) {
    std::vector<std::pair<u32, u32>> list;
    for (const auto& tuple : as_tuples(n, {t, key}, "[block, page] pairs", {{"block", blocks}, {"page", pages}}))
      list.emplace_back(tuple[0], tuple[1]);
    return list;
  };
  read_table(table, t, {
      {"empty", [&](const toml::node& n) { socket.empty = as_bool(n, {t, "empty"}); }},
      {"skip", [&](const toml::node& n) { socket.skip = as_bool(n, {t, "skip"}); }},
      {"bad_blocks", [&](const toml::node& n) { socket.bad_blocks = block_list(n, "bad_blocks"); }},
      {"program_fail", [&](const toml::node& n) { f.program_fail = page_list(n, "program_fail"); }},
      {"program_no_stick", [&](const toml::node& n) { f.program_no_stick = page_list(n, "program_no_stick"); }},
      {"erase_fail", [&](const toml::node& n) { f.erase_fail = block_list(n, "erase_fail"); }},
      {"stuck_busy", [&](const toml::node& n) { f.stuck_busy = as_bool(n, {t, "stuck_busy"}); }},
      {"slow_busy", [&](const toml::node& n) { f.slow_busy_factor = as_u32(n, {t, "slow_busy"}, 1); }},
      {"read_bit_flips", [&](const toml::node& n) {
         // The byte index counts across main and spare bytes: on "x8-512" it runs from 0 to 527.
         // The mask limit of 256 makes the cast to u8 below lossless.
         const auto tuples = as_tuples(n, {t, "read_bit_flips"}, "[block, page, byte, mask] lists",
                                       {{"block", blocks}, {"page", pages}, {"byte", page_bytes}, {"mask", 256}});
         f.read_bit_flips.clear();
         for (const auto& v : tuples) f.read_bit_flips.push_back({v[0], v[1], v[2], static_cast<u8>(v[3])});
       }},
      {"id_words", [&](const toml::node& n) {
         f.id_words.clear();
         // The limit 0x10000 keeps each word within 16 bits, so the cast loses nothing.
         for (u32 word : as_list(n, {t, "id_words"}, "ID word", 0x10000)) f.id_words.push_back(static_cast<u16>(word));
       }},
      {"write_protect", [&](const toml::node& n) { f.write_protect = as_bool(n, {t, "write_protect"}); }},
  });
}

void Reader::read_sockets(const toml::table& table, Job& job) const {
  // Five entries let the socket number serve as the index; entry 0 stays unused. An entry holds
  // the key text that first named the socket, and an empty one means not named yet.
  std::array<std::string, 5> seen;  // by number: "1" and "01" name the same socket
  for (auto&& [key, node] : table) {
    const std::string text(key.str());
    const Place place{"sockets", text};
    // At most 9 digits keeps std::stoi within int, since 999999999 is below 2147483647. Signs,
    // spaces and an empty key are refused here, so the conversion below cannot throw.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) fail(key.source(), place, "not a socket number: sockets are numbered 1 to 4");
    const int number = std::stoi(text);
    if (number < 1 || number > 4) fail(key.source(), place, "socket number outside 1 to 4");
    std::string& first = seen[static_cast<std::size_t>(number)];
    // The TOML parser refuses a repeated key but sees "1" and "01" as different ones. Without this
    // test the second table would write over parts of the first one's socket setup.
    if (!first.empty())
      fail(key.source(), place, "socket " + std::to_string(number) + " is named twice (" + shown_text(first) + " and " + shown_text(text) + ")");
    first = text;
    // The host counts sockets 1..4; the board's DUT index is 4 - n.
    read_socket(as_table(node, place), "sockets." + text, job.board.device, job.socket(4 - number));
  }
}

void Reader::read_image(const toml::node& node, Job& job) const {
  const Place place{"job", "image"};
  ImageSource image;
  // Points at the file name, either the whole value or the file key of an inline table, so that
  // both forms share the path handling and checks at the end.
  const toml::node* file_node = nullptr;
  if (node.is_string()) {
    file_node = &node;
  } else {
    const toml::table* table = node.as_table();
    if (!table) wrong_type(node, place, "a file name, { file = NAME, layout = \"main\" } or { random = SEED, blocks = N }");
    // Presence has to be tracked apart from the values: the seed has a default of 1, so image.seed
    // alone cannot tell whether the job gave one.
    bool seed = false;
    bool blocks = false;
    const toml::node* file_only = nullptr;  // layout or pad, which only a file takes
    read_table(*table, "job", {
        {"file", [&](const toml::node& n) { file_node = &n; }},
        {"layout", [&](const toml::node& n) {
           const std::string text = as_string(n, {"job", "image.layout"});
           if (text == "page")
             image.layout = ImageLayout::page;
           else if (text == "main")
             image.layout = ImageLayout::main;
           else
             fail(n.source(), {"job", "image.layout"}, "unknown layout " + shown_text(text) + ": expected page or main");
           file_only = &n;
         }},
        {"pad", [&](const toml::node& n) {
           image.pad = as_bool(n, {"job", "image.pad"});
           file_only = &n;
         }},
        {"random", [&](const toml::node& n) {
           image.seed = as_u32(n, {"job", "image.random"});
           seed = true;
         }},
        {"blocks", [&](const toml::node& n) {
           // The upper bound is the device's block count, so a generated image fits the device
           // just as check_image_file requires of a file.
           image.blocks = as_u32(n, {"job", "image.blocks"}, 1, job.geometry().blocks);
           blocks = true;
         }},
    }, "image.");
    // Combinations are judged after all keys have been seen, because the callbacks run in no
    // meaningful order.
    if (file_node && (seed || blocks)) fail(node.source(), place, "an image is a file or generated, not both");
    if (!file_node) {
      if (file_only) fail(file_only->source(), place, "layout and pad apply to an image file");
      if (!seed) fail(node.source(), place, "a generated image needs random = SEED");
      if (!blocks) fail(node.source(), place, "a generated image needs blocks = N");
      // Set only once both the seed and the block count are known to be present.
      // Image::from_source tests this flag before the file name.
      image.random = true;
      job.image = std::move(image);
      return;
    }
  }
  const Place file_place{"job", node.is_string() ? "image" : "image.file"};
  fs::path path(as_string(*file_node, file_place));
  if (path.empty()) fail(file_node->source(), file_place, "empty image file name");
  // A relative name is resolved against the job file's folder, so a job works from whatever folder
  // it is started in. For "jobs/a.toml", image "x.bin" becomes "jobs/x.bin". An empty folder
  // leaves the path relative to the working folder.
  if (path.is_relative() && !folder_.empty()) path = folder_ / path;
  image.file = path.string();
  // Runs before the move below, which empties the local image, and needs the layout and pad values
  // collected above.
  check_image_file(*file_node, file_place, image, job.geometry());
  job.image = std::move(image);
}

// The file must be there, be a regular file with something in it, and fit the device; a
// page-layout file must end at a page boundary unless the job pads it.
void Reader::check_image_file(const toml::node& node, const Place& place, const ImageSource& image,
                              const NandGeometry& g) const {
  const std::string quoted = "image file " + shown_text(image.file);
  // With an error code these calls do not throw filesystem exceptions, so failures are reported as
  // a JobFileError with the key's position.
  std::error_code ec;
  const fs::file_status status = fs::status(image.file, ec);
  if (!fs::exists(status)) fail(node.source(), place, quoted + " not found");
  if (fs::is_directory(status)) fail(node.source(), place, quoted + " is a folder");
  if (!fs::is_regular_file(status))
    fail(node.source(), place, quoted + " is not a regular file (a device or other special file)");
  // Opens the file once just to learn whether it can be read; the temporary stream closes at the
  // end of the condition. The content is loaded later by Image::from_source.
  if (!std::ifstream(image.file, std::ios::binary))
    fail(node.source(), place, "cannot read " + quoted + ": " + std::strerror(errno));
  const u64 size = fs::file_size(image.file, ec);
  if (ec) fail(node.source(), place, "cannot read " + quoted + ": " + ec.message());
  if (size == 0) fail(node.source(), place, quoted + " is empty");
  // A main-only file is measured in main bytes, since its spare bytes are added on loading and
  // take no room in the file.
  const u64 unit = image.layout == ImageLayout::main ? g.main_bytes : g.page_bytes();
  // Only the page layout needs the pad permission: with main bytes only, a short last page is
  // always filled with 0xFF.
  if (image.layout == ImageLayout::page && size % unit != 0 && !image.pad) {
    fail(node.source(), place,
         quoted + " holds " + std::to_string(size) + " bytes, not a whole number of " + std::to_string(unit) +
             "-byte pages (main and spare bytes): give pad = true to fill the last page with 0xFF, or layout = "
             "\"main\" for a file of main bytes only");
  }
  // Both divisions round up, so a started page or block counts as a whole one. On "x8-512" (512 +
  // 16 bytes, 32 pages) a page-layout file of 16896 bytes is 32 pages and 1 block; one more page
  // makes 17424 bytes, 33 pages and 2 blocks.
  const u64 pages = (size + unit - 1) / unit;
  const u64 blocks = (pages + g.pages_per_block - 1) / g.pages_per_block;
  if (blocks > g.blocks) {
    fail(node.source(), place,
         quoted + " of " + std::to_string(size) + " bytes needs " + std::to_string(blocks) +
             " blocks: larger than the device (" + std::to_string(g.blocks) + " blocks)");
  }
}

void Reader::read_job(const toml::table& table, Job& job) const {
  // Remembers where the key stood for the check after the loop. It stays null when the key is
  // absent, and Job::read_dut then picks a socket that is not skipped.
  const toml::node* read_socket_node = nullptr;
  read_table(table, "job", {
      {"image", [&](const toml::node& n) { read_image(n, job); }},
      {"type", [&](const toml::node& n) {
         const std::string text = as_string(n, {"job", "type"});
         if (text == "program")
           job.type = JobType::program;
         else if (text == "read")
           job.type = JobType::read;
         else
           fail(n.source(), {"job", "type"}, "unknown job type " + shown_text(text) + ": expected program or read");
       }},
      {"operations", [&](const toml::node& n) {
         const Place place{"job", "operations"};
         // The file's list replaces what the job held. Names are kept in the order given, and a
         // repeated name stays repeated.
         job.operations.clear();
         for (const toml::node& item : as_array(n, place, "an array of operation names")) {
           const std::string op = as_string(item, place);
           bool known = false;
           for (std::string_view name : kOperations) known = known || name == op;
           if (!known) {
             std::string list;
             for (std::string_view name : kOperations) list += (list.empty() ? "" : ", ") + std::string(name);
             fail(item.source(), place, "unknown operation " + shown_text(op) + ": expected " + list);
           }
           job.operations.push_back(op);
         }
       }},
      {"byte_swap", [&](const toml::node& n) { job.byte_swap = as_bool(n, {"job", "byte_swap"}); }},
      {"work_space", [&](const toml::node& n) { job.work_space = as_u32(n, {"job", "work_space"}); }},
      {"host_memory", [&](const toml::node& n) { job.host_memory = as_u32(n, {"job", "host_memory"}); }},
      {"read_socket", [&](const toml::node& n) {
         // The file cannot write 0, which the job uses for "not set"; leaving the key out has that
         // meaning.
         job.read_socket = static_cast<int>(as_u32(n, {"job", "read_socket"}, 1, 4));
         read_socket_node = &n;
       }},
      {"stop_on_fail", [&](const toml::node& n) { job.stop_on_fail = as_bool(n, {"job", "stop_on_fail"}); }},
      {"blocks", [&](const toml::node& n) { job.blocks = as_u32(n, {"job", "blocks"}, 1, job.geometry().blocks); }},
  });
  // Depends on [sockets] having been read before [job]; in the other order the skip flags would
  // still hold their defaults and a skipped socket would be accepted.
  if (read_socket_node && job.socket(4 - job.read_socket).skip) {
    fail(read_socket_node->source(), {"job", "read_socket"},
         "socket " + std::to_string(job.read_socket) + " is skipped and cannot be read");
  }
}

void Reader::read_special_features(const toml::table& table, Job& job) const {
  for (auto&& [key, node] : table) {
    const Place place{"special_features", std::string(key.str())};
    if (const auto* text = node.as_string()) {
      // A key the host knows as a number must hold one, also as a text ("0x10").
      if (std::find(kNumberFeatures.begin(), kNumberFeatures.end(), key.str()) != kNumberFeatures.end() &&
          !parse_number(text->get()))
        fail(node.source(), place, "expected a number, found the string " + shown_text(text->get()));
      // Stored as text even when the key is a numeric one: the test above only validates. Whoever
      // reads such a value must accept both forms, as the scheme lookup below does.
      job.special_features[std::string(key.str())] = text->get();
    } else if (node.is_integer()) {
      // The host hands values over as 32-bit words; a negative value is its two's complement.
      const s64 value = as_integer(node, place, std::numeric_limits<s32>::min(), std::numeric_limits<u32>::max(),
                                   "an integer of 32 bits");
      // Accepted values run from -2147483648 to 4294967295, so -1 and 4294967295 store the same
      // word.
      job.special_features[std::string(key.str())] = static_cast<u32>(value);
    } else {
      wrong_type(node, place, "an integer or a string");
    }
  }
  const toml::node* scheme = table.get(kSchemeKey);
  if (!scheme) return;
  // The lookup cannot fail: for each key of the table the loop has either stored a value or
  // thrown.
  const FeatureValue& value = job.special_features.at(std::string(kSchemeKey));
  // The dereference relies on the loop having refused a text for this key that parse_number cannot
  // read. A text "0x10" gives the identifier 16, the same as the integer 16.
  const u32 id = std::holds_alternative<u32>(value) ? std::get<u32>(value) : *parse_number(std::get<std::string>(value));
  // An empty scheme list in the context means that the identifiers are not known to the caller,
  // and any number is accepted.
  if (!context_.schemes.empty() && std::find(context_.schemes.begin(), context_.schemes.end(), id) == context_.schemes.end())
    fail(scheme->source(), {"special_features", std::string(kSchemeKey)},
         "no registered scheme has the identifier " + std::to_string(id) + " (nandjob schemes lists them)");
}

// What a job must hold whatever its tables say.
void Reader::check_whole(const toml::table& root, const Job& job) const {
  const toml::node* job_table = root.get("job");
  const toml::source_region job_place = job_table ? job_table->source() : toml::source_region{};
  // Catches a missing [job] table, a missing operations key and an empty array alike, as each
  // leaves the list empty.
  if (job.operations.empty()) fail(job_place, {"job", "operations"}, "the job names no operation");
  if (job.participating_duts() == 0) {
    const toml::node* sockets = root.get("sockets");
    fail(sockets ? sockets->source() : toml::source_region{}, {"sockets", ""}, "every socket is skipped");
  }
  // The operations that do not need an image extent are the ones listed here, so a name newly
  // added to kOperations counts as needing one until it is excluded.
  const bool covers_image = std::any_of(job.operations.begin(), job.operations.end(), [](const std::string& op) {
    return op != "idcheck" && op != "blankcheck" && op != "erase";
  });
  const bool has_image = job.image.random || !job.image.file.empty();
  // A block count alone is enough, for instance to read or verify a number of blocks without an
  // image.
  if (covers_image && !has_image && !job.blocks)
    fail(job_place, {"job", "image"}, "the operations cover the image's blocks: give an image or [job] blocks");
  const toml::node* features = root.get("special_features");
  // The dereference is valid because Reader::read has refused any top-level value that is not a
  // table. The test sits here because read_special_features does not run at all when its table is
  // absent.
  if (!features || !features->as_table()->contains(kSchemeKey))
    fail(features ? features->source() : toml::source_region{}, {"special_features", std::string(kSchemeKey)},
         "missing: the job names its bad-block scheme (nandjob schemes lists them)");
}

Job Reader::read(const toml::table& root) {
  Job job;
  // The default for a job without [device]; read_device replaces it with the record it settles on.
  job.device_record = std::string(build_device_record().name);
  static constexpr std::array<std::string_view, 5> tables = {"board", "device", "sockets", "job",
                                                             "special_features"};
  // Every top-level key is checked before any table is read, so a misspelled table name is
  // reported instead of being silently ignored.
  for (auto&& [key, node] : root) {
    bool known = false;
    for (std::string_view t : tables) known = known || t == key.str();
    if (!known) {
      fail(key.source(), {"", std::string(key.str())},
           node.is_table() ? "unknown table" : "unknown key (a job file holds the tables board, device, sockets, job "
                                               "and special_features)");
    }
    // Called for its exception only. Without it, board = 3 would make as_table below return null
    // and the entry would be skipped without a message.
    as_table(node, {"", std::string(key.str())});
  }
  // An absent table leaves its part of the job at the defaults; check_whole then decides what may
  // not be missing.
  if (const auto* t = root["board"].as_table()) read_board(*t, job);
  if (const auto* t = root["device"].as_table()) read_device(*t, job);
  if (const auto* t = root["sockets"].as_table()) read_sockets(*t, job);
  if (const auto* t = root["job"].as_table()) read_job(*t, job);
  if (const auto* t = root["special_features"].as_table()) read_special_features(*t, job);
  check_whole(root, job);
  return job;
}

// The most a job file may hold, and the most parts a dotted key or table header may have:
// the TOML parser recurses once per part, so a key of tens of thousands of parts would
// overflow its stack. Job files are a few hundred bytes with keys of one or two parts.
constexpr std::size_t kMaxJobBytes = 1u << 20;
constexpr u32 kMaxKeyParts = 32;

// Refuses a text with a line of more than kMaxKeyParts dotted parts. Dots inside strings
// and comments do not count; keys and headers cannot span lines, so counting the dots of a
// line bounds every key and header on it.
void check_key_depth(std::string_view text, const std::string& name) {
  // Walks the text once as a small state machine: inside a comment, inside a string, or in plain
  // text where dots count. It does not validate TOML, which is left to the parser. Dots in values
  // count too, so the limit applies to a whole line rather than to a single key.
  u32 line = 1;
  u32 dots = 0;
  char quote = 0;       // the open string's quote, 0 outside strings
  bool multi = false;   // the open string is a multi-line one (""" or ''')
  bool comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      dots = 0;
      comment = false;
      if (quote != 0 && !multi) quote = 0;  // a basic string ends with its line (a TOML error)
      continue;
    }
    if (comment) continue;
    if (quote != 0) {
      // Skips the escaped character, so \" does not close the string. Strings in single quotes
      // have no escapes in TOML: in 'a\' the second quote closes.
      if (c == '\\' && quote == '"') {
        ++i;
      } else if (c == quote && (!multi || text.substr(i, 3) == std::string(3, quote))) {
        // Together with the loop's own step this passes all three quotes; otherwise the second one
        // would be taken as the start of a new string.
        if (multi) i += 2;
        quote = 0;
      }
      continue;
    }
    if (c == '#') {
      comment = true;
    } else if (c == '"' || c == '\'') {
      quote = c;
      // Near the end of the text substr returns fewer than 3 characters, which simply compare
      // unequal. An empty string "" opens here as a single-line one and closes at its second
      // quote.
      multi = text.substr(i, 3) == std::string(3, c);
      if (multi) i += 2;
    } else if (c == '.' && ++dots >= kMaxKeyParts) {
      // A key of 32 parts has 31 dots and passes; the 32nd dot on a line means a 33rd part and
      // throws.
      throw JobFileError(name + ":" + std::to_string(line) + ": a key or table header of more than " +
                         std::to_string(kMaxKeyParts) + " dotted parts: not a job file");
    }
  }
}

// The whole of in, up to kMaxJobBytes; more is refused before it is all read.
std::string read_bounded(std::istream& in, const std::string& name) {
  std::string text;
  char buf[65536];
  // The last chunk is usually short: read then reports failure although bytes arrived, so gcount
  // has to be tested as well or the end of the file would be lost. The next attempt delivers
  // nothing and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested after each chunk, so an endless input stops the load at most one buffer past the
    // limit.
    if (text.size() > kMaxJobBytes)
      throw JobFileError(name + ": cannot read the job file: it holds more than " + std::to_string(kMaxJobBytes) +
                         " bytes, and a job file is a few hundred");
  }
  // End of input also ends the loop, but only bad tells of a real read error; without this test a
  // truncated text would be parsed as if it were whole.
  if (in.bad()) throw JobFileError(name + ": cannot read the job file: " + std::strerror(errno));
  return text;
}

}  // namespace

Job load_job_text(std::string_view text, const std::string& name, const std::filesystem::path& folder,
                  const JobFileContext& context) {
  // Repeats the limit of read_bounded for callers that pass their text in directly.
  if (text.size() > kMaxJobBytes)
    throw JobFileError(name + ": the job file holds more than " + std::to_string(kMaxJobBytes) + " bytes");
  // Has to come before the parse, since the parser's recursion is what the limit guards against.
  check_key_depth(text, name);
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    // Converts the library's exception, so callers meet syntax errors and content errors as the
    // same type and in the same "name:line:" form.
    std::ostringstream out;
    out << name;
    if (e.source().begin.line != 0) out << ':' << e.source().begin.line;
    out << ": TOML syntax error: " << e.description();
    throw JobFileError(out.str());
  }
  return Reader(name, folder, context).read(root);
}

Job load_job_file(const std::string& path, const JobFileContext& context) {
  if (path == "-") {
    // Standard input: relative image paths are taken from the working folder.
    return load_job_text(read_bounded(std::cin, kStdinName), kStdinName, {}, context);
  }
  std::error_code ec;
  // On some platforms a folder can be opened like a file and fails only when read; testing first
  // gives a clear message. The error code keeps the test itself from throwing.
  if (fs::is_directory(path, ec)) throw JobFileError(path + ": cannot read the job file: it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JobFileError(path + ": cannot read the job file: " + std::strerror(errno));
  const std::string text = read_bounded(in, path);
  // The parent folder becomes the base for relative image paths. For a plain "a.toml" it is empty,
  // which means the working folder.
  return load_job_text(text, path, fs::path(path).parent_path(), context);
}

// The span refers to a constant array with static storage, so callers may keep it.
std::span<const std::string_view> job_operation_names() { return kOperations; }

std::string shown_text(std::string_view text) {
  // Counts input bytes, not printed ones: escapes can make the output longer than 80 characters.
  constexpr std::size_t kShown = 80;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Unsigned, because as a signed char a byte of 0x80 or more would be negative and fall under
    // the control-character test; this way UTF-8 text passes unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  // Placed outside the closing quote so that it cannot be mistaken for content: a text of 100
  // bytes shows its first 80 and then (cut; 100 bytes in all).
  if (text.size() > kShown) out += " (cut; " + std::to_string(text.size()) + " bytes in all)";
  return out;
}

}  // namespace sim
