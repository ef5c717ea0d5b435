// The scheme registry: every scheme file registers its query function at start-up; the
// engine lists the registry and builds the scheme that the job names by its identifier.
// Scheme objects live in the static pool.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "rtos.h"

namespace {

// Errors of the registry carry the framework's file name.
const char* const kFile = "BadBlockMgr";

constexpr std::size_t kListBuf = 2048;
constexpr std::size_t kListFlush = 1024;

bool query_id(BadBlockMgr::BB_QUERY_FP query, u32* id) {
  void* answer = nullptr;
  if (!query(BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &answer)) return false;
  *id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(answer));
  return true;
}

}  // namespace

// Constant-initialised, so that registrations from any file's static initialiser find
// them ready.
BadBlockMgr::BB_QUERY_FP BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BBQ_MAX_ENTRIES] = {};
int BadBlockMgr::iNumBBQEntries = 0;

const char* BadBlockMgr::ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
const char* BadBlockMgr::ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

int BadBlockMgr::AddBBScheme(BB_QUERY_FP query) {
  if (iNumBBQEntries >= BBQ_MAX_ENTRIES) {
    rtos::dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
    return -1;
  }
  BBQ_Ptrs[iNumBBQEntries++] = query;
  return iNumBBQEntries;
}

bool BadBlockMgr::BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id,
                                      const char* file, BB_SCHEME_CTR ctor) {
  if (out == nullptr) return false;
  switch (q) {
    case BB_SUPPORT_NAME:
      *out = const_cast<char*>(name);
      return true;
    case BB_SUPPORT_UNIQUE_ID:
      *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
      return true;
    case BB_SUPPORT_FILE_NAME:
      *out = const_cast<char*>(file);
      return true;
    case BB_SUPPORT_CONSTRUCTOR:
      *out = reinterpret_cast<void*>(ctor);
      return true;
  }
  return false;
}

int BadBlockMgr::GetAllBBSchemes() {
  char* buf = static_cast<char*>(rtos::heap_alloc(kListBuf));
  if (buf == nullptr) return iNumBBQEntries;
  std::size_t used = static_cast<std::size_t>(std::snprintf(buf, kListBuf, "Registered Bad Blocking schemes are:\n"));
  for (int i = 0; i < iNumBBQEntries; ++i) {
    const BB_QUERY_FP query = BBQ_Ptrs[i];
    if (query == nullptr) {
      rtos::heap_free(buf);
      ExcErrorMsg(32, __LINE__, kFile, "assert failed: fpQuery!=NULL");
      return iNumBBQEntries;
    }
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    void* ctor = nullptr;
    const bool ok = query(BB_SUPPORT_NAME, &name) && query(BB_SUPPORT_UNIQUE_ID, &id) &&
                    query(BB_SUPPORT_FILE_NAME, &file) && query(BB_SUPPORT_CONSTRUCTOR, &ctor);
    char line[256];
    if (ok) {
      std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                    name != nullptr ? static_cast<const char*>(name) : "",
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                    file != nullptr ? static_cast<const char*>(file) : "");
    } else {
      std::snprintf(line, sizeof line, "%s\n", ErrMsgQueryBBScheme);
    }
    const std::size_t n = std::strlen(line);
    std::memcpy(buf + used, line, n + 1);  // used stays below kListFlush, a line below 256
    used += n;
    if (used >= kListFlush) {
      rtos::dbgprintf("%s", buf);
      used = 0;
      buf[0] = '\0';
    }
  }
  if (used > 0) rtos::dbgprintf("%s", buf);
  rtos::heap_free(buf);
  return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FP* out) {
  *out = nullptr;
  for (int i = 0; i < iNumBBQEntries; ++i) {
    u32 entry_id = 0;
    if (BBQ_Ptrs[i] != nullptr && query_id(BBQ_Ptrs[i], &entry_id) && entry_id == static_cast<u32>(id)) {
      *out = BBQ_Ptrs[i];
      return true;
    }
  }
  return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FP query, const char** name) {
  *name = nullptr;
  void* answer = nullptr;
  if (query == nullptr || !query(BB_SUPPORT_NAME, &answer) || answer == nullptr) return false;
  *name = static_cast<const char*>(answer);
  return true;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
  void* answer = nullptr;
  if (query == nullptr || !query(BB_SUPPORT_CONSTRUCTOR, &answer) || answer == nullptr) return false;
  *out = reinterpret_cast<BB_SCHEME_CTR>(answer)(params);
  return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* key) {
  FlashProgAPI* const api = params->flashapi_p;
  char key_text[100];
  std::snprintf(key_text, sizeof key_text, "%s", key != nullptr ? key : kSFKeyBBType);

  char msg[200];
  u32 id = 0;
  if (api == nullptr || !api->SFValueGet(key_text, &id)) {
    std::snprintf(msg, sizeof msg, "Missing parameter: %s", key_text);
    LM_Phapi::HostExceptionThrow(api, 553, __LINE__, kFile, msg);
    return nullptr;
  }
  BB_QUERY_FP query = nullptr;
  if (!GetBBSchemeCallBack(static_cast<int>(id), &query)) {
    std::snprintf(msg, sizeof msg, "Unsupported %s ID=0x%2X", key_text, static_cast<unsigned>(id));
    LM_Phapi::HostExceptionThrow(api, 553, __LINE__, kFile, msg);
    return nullptr;
  }
  const char* name = nullptr;
  if (!BBSchemeGetName(query, &name)) {
    LM_Phapi::HostExceptionThrow(api, 553, __LINE__, kFile, ErrMsgQueryBBScheme);
    return nullptr;
  }
  std::snprintf(msg, sizeof msg, "Bad blocking scheme = %s", name);
  api->EvtLogPost(msg);
  BadBlockMgr* scheme = nullptr;
  if (!BBSchemeContruct(query, params, &scheme)) {
    LM_Phapi::HostExceptionThrow(api, 553, __LINE__, kFile, ErrMsgConBBScheme);
    return nullptr;
  }
  return scheme;
}

// ---- scheme objects in the static pool ----

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E tag) {
  // Pool blocks hold the object rounded up to 8 bytes, so that the next one stays aligned.
  void* p = LM_Phapi::AlignedBufGet(static_cast<u32>((size + 7) & ~static_cast<std::size_t>(7)));
  // Without a host the pool's error is only printed and the block is missing: no object
  // may be built in nothing.
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E tag) noexcept {
  if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) noexcept {
  if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
  void* const block = this;
  this->~BadBlockMgr();
  LM_Phapi::AlignedBufFree(block);
}
