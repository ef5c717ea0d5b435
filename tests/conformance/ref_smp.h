// References of the SMP partition schemes and of the other partition schemes of the same
// family (boot/code and EFS regions, three partitions with reserve tails, packed images,
// three bad-block kinds, fixed partitions with on-chip ECC), written from their
// definitions. Each says, from the job's settings and every socket's bad blocks: which
// sockets fail and with which line (the framework's rules first), where every image block
// that stays selected for programming lands on each passing socket (kNoHome for the others
// and for a block the scheme writes on no block of that socket), and, for the replicated
// boot block, what the pages hold.
//
// The host answers a failure report with "stop" once no socket is active; the schemes then
// end their power-up, so nothing after that report is expected (but for the EFS schemes,
// which test every socket before they stop).
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ref_partition.h"

namespace conftest {

namespace smp_ref {

using partition_ref::line;
using partition_ref::nth_good;
using partition_ref::Reports;
using partition_ref::setting;

inline bool has(const Situation& s, const std::string& key) {
  const auto it = s.settings.find(key);
  return it != s.settings.end() && std::holds_alternative<u32>(it->second);
}

inline bool listed(const std::vector<u32>& list, u64 b) {
  return b <= 0xFFFFFFFFu && std::binary_search(list.begin(), list.end(), static_cast<u32>(b));
}

inline u32 count_in(const std::vector<u32>& list, u64 lo, u64 hi) {  // [lo, hi]
  return static_cast<u32>(std::count_if(list.begin(), list.end(), [&](u32 b) { return b >= lo && b <= hi; }));
}

// The schemes that test every socket before they stop: reason(d, list) gives socket d's
// line, or "" when it passes. Answers whether the host answered "stop".
template <class Reason>
bool test_every_socket(const Situation& s, Reports& reports, Reason reason) {
  bool stop = false;
  for (int d = 0; d < 4; ++d) {
    const std::string why = reason(d, scheme_list(s, d));
    if (why.empty()) continue;
    reports.fail(d, why);
    stop = stop || reports.stopped;
  }
  return stop;
}

// A map of kNoHome entries, one per block below count, on every socket.
inline void no_homes(Outcome& out, u32 count) {
  for (SocketOutcome& o : out.sockets) o.map.assign(count, kNoHome);
}

}  // namespace smp_ref

// ---- The SMP partition schemes: 66, 215, 120 and 149 ----

struct SmpScheme {
  enum class First { reserve, boot_copy, keeps_selection };
  First first = First::reserve;
  bool swp = false;  // the special range in block pairs
};

// The keys of SMP partitions given in blocks, as pages: Start and End `page_in` pages
// into their blocks (the scheme rounds down), Length `extra` pages more than its whole
// blocks but one (the scheme rounds up).
struct SmpBlocks {
  u32 start;
  u32 end;
  u32 length;  // blocks, at least 1
};

inline Settings smp_settings(const Geometry& g, const std::vector<SmpBlocks>& parts) {
  Settings out;
  const u32 ppb = g.pages_per_block;
  out["SMP Partition Number"] = static_cast<u32>(parts.size());
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string n = "SMP Partition " + std::to_string(p + 1);
    out[n + " Start"] = parts[p].start * ppb + 3;
    out[n + " End"] = parts[p].end * ppb + ppb - 2;
    out[n + " Length"] = (parts[p].length - 1) * ppb + 1;
  }
  return out;
}

inline Reference smp_reference(SmpScheme v, std::function<Settings(const Geometry&)> keys) {
  using namespace smp_ref;
  struct Part {
    u32 start, end, length;
    u32 size() const { return end - start + 1; }
  };
  const auto parts_of = [v](const Situation& s) {
    const u32 ppb = s.g.pages_per_block;
    std::vector<Part> parts;
    const u32 n = setting(s, "SMP Partition Number");
    for (u32 p = 0; p < n; ++p) {
      const std::string k = "SMP Partition " + std::to_string(p + 1);
      parts.push_back({setting(s, k + " Start") / ppb, setting(s, k + " End") / ppb, (setting(s, k + " Length") + ppb - 1) / ppb});
    }
    if (v.first == SmpScheme::First::boot_copy && !parts.empty()) parts[0].length = parts[0].size() - 1;
    return parts;
  };
  Reference r;
  r.capacity = [keys, parts_of](const Geometry& g, u32 allowed) {
    const Situation s{g, keys(g), {}, 0, allowed};
    u32 end = 0;
    for (const Part& p : parts_of(s)) end = std::max(end, p.start + p.length);
    return std::min(end, g.blocks);
  };
  r.outcome = [v, parts_of](const Situation& s) {
    Outcome out;
    out.prog = out.read = s.g.blocks;
    const std::vector<Part> parts = parts_of(s);
    const u32 swp_start = has(s, "SWP: Special Range Start Block") ? setting(s, "SWP: Special Range Start Block") : 509;
    const u32 swp_end = has(s, "SWP: Special Range End Block") ? setting(s, "SWP: Special Range End Block") : 3708;
    no_homes(out, s.g.blocks);
    framework_failures(s, out);
    Reports reports(out);
    if (reports.stopped) return out;

    // Every socket's position of every image block of every partition (reserve tails too).
    std::array<std::vector<u64>, 4> at;
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      at[static_cast<std::size_t>(d)].assign(s.g.blocks, ~u64{0});
      for (u32 p = 0; p < parts.size() && !reports.stopped; ++p) {
        const Part& k = parts[p];
        std::vector<u64> pos(k.size());
        const bool pairs = v.swp && k.start <= swp_start && swp_end <= k.end;
        u64 q = k.start;
        for (u32 i = 0; i < k.size(); ++i) {
          const u64 b = static_cast<u64>(k.start) + i;
          if (pairs && b >= swp_start && b <= swp_end) {
            while (listed(list, q) || listed(list, q + 1)) q += 2;
            pos[i] = q;
            pos[i + 1] = q + 1;
            q += 2;
            ++i;
            continue;
          }
          while (listed(list, q)) ++q;
          pos[i] = q++;
        }
        const u32 bad = count_in(list, k.start, k.end);
        const bool spills = k.length > 0 && pos[k.length - 1] > k.end;
        if (bad > k.size() - k.length || spills)
          reports.fail(d, line("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(p), static_cast<int>(host_socket(d))));
        for (u32 i = 0; i < k.size(); ++i) at[static_cast<std::size_t>(d)][k.start + i] = pos[i];
      }
    }
    if (reports.stopped) return out;

    // The program selection: the data of every partition; the boot partition all but its
    // last block; partition 1 of the scheme without the boot copy whole, but for the tail
    // blocks that an active socket cannot hold inside it.
    std::vector<bool> selected(s.g.blocks, false);
    for (u32 p = 0; p < parts.size(); ++p) {
      const Part& k = parts[p];
      u32 last = k.start + k.length;  // one past the selected blocks
      if (p == 0 && v.first == SmpScheme::First::keeps_selection) last = k.end + 1;
      for (u32 b = k.start; b < last; ++b) selected[b] = true;
    }
    if (v.first == SmpScheme::First::keeps_selection && !parts.empty()) {
      const Part& k = parts[0];
      for (u32 b = k.start + k.length; b <= k.end; ++b) {
        for (int d = 0; d < 4; ++d) {
          if ((reports.active & (1u << d)) != 0 && at[static_cast<std::size_t>(d)][b] > k.end) selected[b] = false;
        }
      }
    }
    for (int d = 0; d < 4; ++d) {
      for (u32 b = 0; b < s.g.blocks; ++b) {
        const u64 a = at[static_cast<std::size_t>(d)][b];
        if (selected[b] && a < s.g.blocks) out.sockets[static_cast<std::size_t>(d)].map[b] = static_cast<u32>(a);
      }
    }
    return out;
  };
  if (v.first == SmpScheme::First::boot_copy) {
    // Up to End of the boot partition every block's pages are those of image block 0.
    r.page = [parts_of](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
      const std::vector<Part> parts = parts_of(s);
      const u32 from = !parts.empty() && block <= parts[0].end ? 0 : block;
      return sim::test::image_page(image, fixtures::nand_geometry(s.g), from, page);
    };
  }
  return r;
}

// ---- The boot/code and EFS region schemes: 9, 56 and 43 ----

enum class EfsScheme { msm6100, msm6280, skip };

inline Reference efs_reference(EfsScheme v) {
  using namespace smp_ref;
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [v](const Situation& s) {
    Outcome out;
    const u32 dev_start = has(s, "EFS: Device Start block") ? setting(s, "EFS: Device Start block") : 1023;
    const u32 img_start = has(s, "EFS: Image Start block") ? setting(s, "EFS: Image Start block") : 1023;
    const u32 boot = has(s, "EFS: Boot/Code Partition Size") ? setting(s, "EFS: Boot/Code Partition Size") : 900;
    const u32 padding = dev_start - boot;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks - s.allowed);
    const u32 n = out.prog;
    no_homes(out, n);
    framework_failures(s, out);
    Reports reports(out);
    if (reports.stopped) return out;
    // Every socket takes its tests, also after the host's "stop".
    const bool stop = test_every_socket(s, reports, [&](int d, const std::vector<u32>& list) {
      const int k = static_cast<int>(host_socket(d));
      if (v == EfsScheme::msm6100 && listed(list, dev_start)) return line("Device FS Start block is bad on DUT %d.", k);
      if (v != EfsScheme::msm6280 && count_in(list, 0, dev_start) > padding)
        return line("There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(padding), k);
      if (v == EfsScheme::msm6280 && list.size() > padding)
        return line("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(list.size()), k);
      if (n > img_start && nth_good(list, dev_start, n - img_start - 1) >= s.g.blocks)
        return line("There are too many bad blocks after the FS start on the device on DUT%d \n", k);
      return std::string();
    });
    if (stop) return out;
    for (int d = 0; d < 4; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      std::vector<u32>& map = out.sockets[static_cast<std::size_t>(d)].map;
      // The padding carries no data and is out of the selection.
      for (u32 b = 0; b < n && b < boot; ++b) map[b] = static_cast<u32>(nth_good(list, 0, b));
      for (u32 b = img_start; b < n; ++b) map[b] = static_cast<u32>(nth_good(list, dev_start, b - img_start));
    }
    return out;
  };
  return r;
}

// ---- Three partitions with reserve tails: 93 ----

inline Reference cindral_reference() {
  using namespace smp_ref;
  Reference r;
  struct Keys {
    u32 boot_max, tokens_max, t, o;
  };
  const auto keys_of = [](const Situation& s) {
    return Keys{setting(s, "CMP: BootCode Parition MaxBB"), setting(s, "CMP: Tokens Parition MaxBB"),
                setting(s, "CMP: Tokens Parition Physical Block starts"), setting(s, "CMP: OS Image Parition Physical Block starts")};
  };
  // The reserve tails' image blocks translate to the highest block good on every socket,
  // which must lie behind the data: the top set's bad blocks take the device's last
  // `allowed` blocks, so the image stops one block below them.
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed - 1; };
  r.outcome = [keys_of](const Situation& s) {
    Outcome out;
    const Keys k = keys_of(s);
    const u32 usable = s.g.blocks - s.allowed + k.boot_max + k.tokens_max;
    out.prog = out.read = std::min(s.img_blocks, usable);
    const u32 n = out.prog;
    no_homes(out, n);
    framework_failures(s, out);
    Reports reports(out);
    if (reports.stopped) return out;
    const bool stop = test_every_socket(s, reports, [&](int d, const std::vector<u32>& list) {
      const int sk = static_cast<int>(host_socket(d));
      const u32 boot = count_in(list, 0, k.t - 1);
      const u32 tokens = count_in(list, k.t, k.o - 1);
      if (boot > k.boot_max)
        return line("There are too many bad blocks#%d in bootcode partition on DUT%d \n", static_cast<int>(boot), sk);
      if (tokens > k.tokens_max)
        return line("There are too many bad blocks#%d in tokens partition on DUT%d \n", static_cast<int>(tokens), sk);
      if (n > k.o && nth_good(list, k.o, n - k.o - 1) >= s.g.blocks)
        return line("There are too many bad blocks#%d in OS image partition on DUT%d \n",
                    static_cast<int>(count_in(list, k.o, s.g.blocks - 1)), sk);
      return std::string();
    });
    if (stop) return out;
    for (int d = 0; d < 4; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      for (u32 b = 0; b < n; ++b) {
        const bool tail = (b >= k.t - k.boot_max && b < k.t) || (b >= k.o - k.tokens_max && b < k.o);
        if (tail) continue;  // out of the selection
        const u32 first = b < k.t ? 0 : b < k.o ? k.t : k.o;
        out.sockets[static_cast<std::size_t>(d)].map[b] = static_cast<u32>(nth_good(list, first, b - first));
      }
    }
    return out;
  };
  return r;
}

// ---- Boot and file-system partitions from a packed image: 203 ----

inline Reference sturnet_reference() {
  using namespace smp_ref;
  Reference r;
  const auto length_of = [](const Situation& s) {
    return has(s, "Sturnet FileSystem Partition Length") ? setting(s, "Sturnet FileSystem Partition Length")
                                                         : s.g.blocks - s.allowed - 8;
  };
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed - 4; };
  r.outcome = [length_of](const Situation& s) {
    Outcome out;
    const u32 fs_length = length_of(s);
    const u32 tail = s.g.blocks - 8 - fs_length;
    const u32 allowance = tail < 20 ? tail : s.allowed;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks);
    no_homes(out, out.prog);
    framework_failures(s, out);
    Reports reports(out);
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      const int k = static_cast<int>(host_socket(d));
      // The boot partition: blocks 0 to 7, its four data blocks from block 0.
      if (count_in(list, 0, 7) > 4) reports.fail(d, line("Not enough blocks in partition %d on skt %d \n", 0, k));
      if (reports.stopped) break;
      // The file-system partition: block 8 to the end; image block 4 + k on its k-th good block.
      if (count_in(list, 8, s.g.blocks - 1) > allowance || nth_good(list, 8, fs_length - 1) >= s.g.blocks)
        reports.fail(d, line("Not enough blocks in partition %d on skt %d \n", 1, k));
      std::vector<u32>& map = out.sockets[static_cast<std::size_t>(d)].map;
      for (u32 b = 0; b < out.prog && b < fs_length + 4; ++b) {
        const u64 at = b < 4 ? nth_good(list, 0, b) : nth_good(list, 8, b - 4);
        map[b] = at < s.g.blocks ? static_cast<u32>(at) : kNoHome;
      }
    }
    return out;
  };
  return r;
}

// ---- A packed image into byte-addressed partitions: 213 ----

inline Reference mtd_reference(std::function<Settings(const Geometry&)> keys) {
  using namespace smp_ref;
  struct Part {
    bool used;
    u32 phy, data_start, blocks;
  };
  const auto parts_of = [](const Situation& s) {
    const u32 block_bytes = s.g.main_bytes * s.g.pages_per_block;
    std::vector<Part> parts;
    u32 data_start = 0;
    for (u32 i = 0; i < 32; ++i) {
      const std::string phy = "Partition " + std::to_string(i) + " Physical Start";
      const std::string size = "Partition " + std::to_string(i) + " Data Size";
      const Part p{has(s, phy), setting(s, phy) / block_bytes, data_start, setting(s, size) / block_bytes};
      parts.push_back(p);
      data_start += p.blocks;
    }
    return parts;
  };
  const auto data_end = [](const std::vector<Part>& parts) {
    u32 end = 0;
    for (const Part& p : parts)
      if (p.used && p.blocks > 0) end = std::max(end, p.data_start + p.blocks);
    return end;
  };
  Reference r;
  r.capacity = [keys, parts_of, data_end](const Geometry& g, u32 allowed) {
    return data_end(parts_of(Situation{g, keys(g), {}, 0, allowed}));
  };
  r.outcome = [parts_of, data_end](const Situation& s) {
    Outcome out;
    const std::vector<Part> parts = parts_of(s);
    out.prog = std::min(s.img_blocks, s.g.blocks);
    out.read = std::min(out.prog, data_end(parts));
    no_homes(out, out.prog);
    framework_failures(s, out);
    Reports reports(out);
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      for (u32 i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        if (!p.used || p.blocks == 0 || nth_good(list, 0, p.phy + p.blocks - 1) < s.g.blocks) continue;
        reports.fail(d, line("Partition #%d data runs past the device's end on DUT%d \n", static_cast<int>(i),
                             static_cast<int>(host_socket(d))));
        break;
      }
      for (u32 b = 0; b < out.prog; ++b) {
        for (const Part& p : parts) {
          if (!p.used || b < p.data_start || b >= p.data_start + p.blocks) continue;
          out.sockets[static_cast<std::size_t>(d)].map[b] = static_cast<u32>(nth_good(list, 0, b - p.data_start + p.phy));
          break;
        }
      }
    }
    return out;
  };
  return r;
}

// ---- Three bad-block kinds: 243 ----

inline Reference mbbs_reference(const Settings& settings) {
  using namespace smp_ref;
  struct Part {
    bool used;
    u32 start, length, size;
    u32 end() const { return start + size - 1; }
  };
  const auto parts_of = [](const Situation& s) {
    std::vector<Part> parts;
    for (u32 i = 0; i < 16; ++i) {
      const std::string k = "ALG_MBBS: Partition " + std::to_string(i);
      const bool used = has(s, k + " Start") && has(s, k + " Length") && has(s, k + " Size");
      parts.push_back({used, setting(s, k + " Start"), setting(s, k + " Length"), setting(s, k + " Size")});
    }
    return parts;
  };
  Reference r;
  r.capacity = [settings, parts_of](const Geometry& g, u32 allowed) {
    u32 end = 0;
    for (const Part& p : parts_of(Situation{g, settings, {}, 0, allowed}))
      if (p.used) end = std::max(end, p.start + p.length);
    return std::min(end, g.blocks);
  };
  r.outcome = [parts_of](const Situation& s) {
    Outcome out;
    const std::vector<Part> parts = parts_of(s);
    const u32 b0 = has(s, "ALG_MBBS: BBS 0 partition") ? setting(s, "ALG_MBBS: BBS 0 partition") : 0;
    const u32 b1 = has(s, "ALG_MBBS: BBS 1 partition") ? setting(s, "ALG_MBBS: BBS 1 partition") : 1;
    out.prog = out.read = s.g.blocks;
    no_homes(out, s.g.blocks);
    framework_failures(s, out);
    Reports reports(out);
    std::array<std::vector<u64>, 4> at;
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      std::vector<u64>& a = at[static_cast<std::size_t>(d)];
      a.assign(s.g.blocks, ~u64{0});
      const std::string short_line = "Not enough blocks in partition %d on SKT %d \n";
      // Kinds 1 and 2: in place, a unit with a bad block left out; a partition without a good
      // unit fails the socket and ends the kind there.
      const auto in_place = [&](u32 first, u32 last, u32 unit) {
        for (u32 p = first; p <= last; ++p) {
          bool good = false;
          for (u32 b = parts[p].start; b + unit - 1 <= parts[p].end(); b += unit) {
            bool all = true;
            for (u32 j = 0; j < unit; ++j) all = all && !listed(list, b + j);
            if (!all) continue;
            good = true;
            for (u32 j = 0; j < unit; ++j) a[b + j] = b + j;
          }
          if (good) continue;
          reports.fail(d, line(short_line.c_str(), static_cast<int>(p), static_cast<int>(host_socket(d))));
          return;
        }
      };
      in_place(0, b0, 1);
      if (reports.stopped) break;
      in_place(b0 + 1, b1, 2);
      if (reports.stopped) break;
      // Kind 3: the skip map with a reserve.
      for (u32 p = b1 + 1; p < 16 && !reports.stopped; ++p) {
        const Part& k = parts[p];
        if (!k.used) continue;
        if (count_in(list, k.start, k.end()) > k.size - k.length)
          reports.fail(d, line(short_line.c_str(), static_cast<int>(p), static_cast<int>(host_socket(d))));
        for (u32 i = 0; i < k.size; ++i) a[k.start + i] = nth_good(list, k.start, i);
      }
    }
    if (reports.stopped) return out;
    for (int d = 0; d < 4; ++d) {
      for (const Part& k : parts) {
        if (!k.used) continue;
        for (u32 b = k.start; b < k.start + k.length; ++b) {
          const u64 a = at[static_cast<std::size_t>(d)][b];
          if (a < s.g.blocks) out.sockets[static_cast<std::size_t>(d)].map[b] = static_cast<u32>(a);
        }
      }
    }
    return out;
  };
  return r;
}

// ---- Fixed X-Loader, boot-loader and OS partitions: 259 ----

inline Reference mixed_ecc_reference(const Settings& settings) {
  using namespace smp_ref;
  struct Part {
    u32 start, end, length;
  };
  const auto parts_of = [](const Situation& s) {
    return std::vector<Part>{{setting(s, "XLoader_Start"), 0, 1},
                             {setting(s, "BootLoader_Start"), 99, 30},
                             {setting(s, "OSimage_Start"), 900, 640}};
  };
  Reference r;
  r.capacity = [settings, parts_of](const Geometry& g, u32 allowed) {
    const std::vector<Part> parts = parts_of(Situation{g, settings, {}, 0, allowed});
    return std::min(parts[2].start + parts[2].length, g.blocks);
  };
  r.outcome = [parts_of](const Situation& s) {
    Outcome out;
    const std::vector<Part> parts = parts_of(s);
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks);
    no_homes(out, out.prog);
    framework_failures(s, out);
    Reports reports(out);
    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      const std::vector<u32> list = scheme_list(s, d);
      for (u32 p = 0; p < parts.size() && !reports.stopped; ++p) {
        const Part& k = parts[p];
        const u32 size = k.end - k.start + 1;
        if (count_in(list, k.start, k.end) > size - k.length)
          reports.fail(d, line("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(p), static_cast<int>(host_socket(d))));
        for (u32 i = 0; i < k.length && k.start + i < out.prog; ++i)
          out.sockets[static_cast<std::size_t>(d)].map[k.start + i] = static_cast<u32>(nth_good(list, k.start, i));
      }
    }
    return out;
  };
  return r;
}

}  // namespace conftest
