// Result codes of the handle and block calls.
#pragma once

enum e_sysmem_errors : short {
  SYSMEM_ERR_NONE = 0,
  SYSMEM_ERR_FULL = -108,      // no memory for the block
  SYSMEM_ERR_NOHANDLE = -109,  // a null handle
  SYSMEM_ERR_LOCKED = -117     // the handle is locked
};
