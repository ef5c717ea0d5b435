// `nandjob schemes`: one line per registered bad-block scheme, in registry order: the
// identifier, the display name and the scheme's source file.
#include "schemes.h"

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "BadBlockMgr.h"

// Walks the BBQ_Ptrs registry by index, asking each entry's query function for properties that
// come back through a void*. One walk collects the ids that the job loader receives, the other
// prints a table. A null entry or failed query is left out of the ids but still gets an error line
// in the table.
std::vector<u32> registered_scheme_ids() {
  std::vector<u32> ids;
  for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
    void* id = nullptr;
    const BadBlockMgr::BB_QUERY_FP query = BadBlockMgr::BBQ_Ptrs[i];
    // The id is a number carried in the pointer itself, so it is cast and never dereferenced.
    if (query != nullptr && query(BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &id))
      ids.push_back(static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)));
  }
  return ids;
}

int nandjob_list_schemes(std::ostream& out) {
  for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
    const BadBlockMgr::BB_QUERY_FP query = BadBlockMgr::BBQ_Ptrs[i];
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    // The null test comes first so that short-circuiting prevents a call through a null pointer.
    if (query == nullptr || !query(BadBlockMgr::BB_SUPPORT_NAME, &name) ||
        !query(BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &id) || !query(BadBlockMgr::BB_SUPPORT_FILE_NAME, &file)) {
      out << "  ?  " << BadBlockMgr::ErrMsgQueryBBScheme << '\n';
      continue;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%3u  %-45s  %s\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                  name != nullptr ? static_cast<const char*>(name) : "",
                  file != nullptr ? static_cast<const char*>(file) : "");
    out << line;
  }
  return 0;
}
