// The host's call record and service entries, as FileMaker Pro 4/5 pass
// them to FMExternCallProc. Shared by the plug-in and the host stand-in.
// Laid out so that the 32-bit build has the host's byte offsets; the
// 64-bit build (tests only) keeps the order with pointer-sized slots.
#pragma once

#include <cstddef>
#include <cstdint>

// A handle points to the pointer to its data.
typedef char** FMHandle;

#if defined(_WIN32) && !defined(_WIN64)
#define FMX_CALL __cdecl
#else
#define FMX_CALL
#endif

struct ExternCallRecord;

typedef void(FMX_CALL* FMSetHandleSizeProc)(FMHandle handle, uint32_t size);
typedef uint32_t(FMX_CALL* FMGetHandleSizeProc)(FMHandle handle);
typedef void(FMX_CALL* FMLockHandleProc)(FMHandle handle);
typedef void(FMX_CALL* FMUnlockHandleProc)(FMHandle handle);
typedef int16_t(FMX_CALL* FMMemoryErrorProc)();
typedef uint8_t(FMX_CALL* FMGetHostFlagProc)();
typedef void(FMX_CALL* FMSetHostFlagProc)(uint8_t flag);
// Names are one length byte and the bytes. The database is the record that
// FindDatabase returned.
typedef uint8_t(FMX_CALL* FMFindScriptProc)(void* database, const uint8_t* name, uint32_t* reference);
typedef uint8_t(FMX_CALL* FMPerformScriptProc)(void* database, uint32_t reference);
typedef void*(FMX_CALL* FMFindDatabaseProc)(const uint8_t* name);

// One pointer-sized slot the plug-in does not use.
typedef void* FMReservedSlot;

struct ExternCallRecord {
  int16_t hostVersion;
  uint8_t reserved0[7];
  uint8_t callKind;
  uint8_t idleState;
  uint8_t reserved1;
  uint32_t functionId;
  FMHandle parameter;
  FMReservedSlot reserved2;
  union {
    int32_t reply;    // initialise: 4 accepted, -1 refused
    FMHandle handle;  // external function: the result text
  } result;
  FMReservedSlot reserved3[2];
  FMSetHandleSizeProc setHandleSize;
  FMGetHandleSizeProc getHandleSize;
  FMReservedSlot reserved4[2];
  FMLockHandleProc lockHandle;
  FMUnlockHandleProc unlockHandle;
  FMReservedSlot reserved5[2];
  FMMemoryErrorProc memoryError;
  FMReservedSlot reserved6[149];
  FMGetHostFlagProc getHostFlag;
  FMSetHostFlagProc setHostFlag;
  FMReservedSlot reserved7[13];
  FMFindScriptProc findScript;
  FMPerformScriptProc performScript;
  FMReservedSlot reserved8[3];
  FMFindDatabaseProc findDatabase;
};

enum FMCallKind : uint8_t {
  kFMInit = 0,
  kFMIdle = 1,
  kFMNone = 2,
  kFMExternal = 3,
  kFMShutdown = 4,
  kFMPreferences = 5,
};

// Offset of the full path in a database record, by the host version that
// initialised the plug-in.
inline size_t DatabasePathOffset(int hostVersion) { return hostVersion > 13 ? 276 : 271; }

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(ExternCallRecord, hostVersion) == 0, "hostVersion");
static_assert(offsetof(ExternCallRecord, callKind) == 9, "callKind");
static_assert(offsetof(ExternCallRecord, idleState) == 10, "idleState");
static_assert(offsetof(ExternCallRecord, functionId) == 12, "functionId");
static_assert(offsetof(ExternCallRecord, parameter) == 16, "parameter");
static_assert(offsetof(ExternCallRecord, result) == 24, "result");
static_assert(offsetof(ExternCallRecord, setHandleSize) == 36, "setHandleSize");
static_assert(offsetof(ExternCallRecord, getHandleSize) == 40, "getHandleSize");
static_assert(offsetof(ExternCallRecord, lockHandle) == 52, "lockHandle");
static_assert(offsetof(ExternCallRecord, unlockHandle) == 56, "unlockHandle");
static_assert(offsetof(ExternCallRecord, memoryError) == 68, "memoryError");
static_assert(offsetof(ExternCallRecord, getHostFlag) == 668, "getHostFlag");
static_assert(offsetof(ExternCallRecord, setHostFlag) == 672, "setHostFlag");
static_assert(offsetof(ExternCallRecord, findScript) == 728, "findScript");
static_assert(offsetof(ExternCallRecord, performScript) == 732, "performScript");
static_assert(offsetof(ExternCallRecord, findDatabase) == 748, "findDatabase");
#endif
