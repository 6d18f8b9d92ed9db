// Calling conventions of the export table. They exist on i386 only; on any
// other target the entry points are ordinary functions.
#pragma once

#if defined(__i386__)
// Arguments in EAX, EDX, ECX; nothing on the stack to remove.
#define ORPHY_REGISTER __attribute__((regparm(3)))
// The same, for an entry point whose double still travels on the stack and
// must be removed by the callee (sad).
#define ORPHY_REGISTER_CALLEE_POPS __attribute__((regparm(3), stdcall))
#define ORPHY_STDCALL __attribute__((stdcall))
// Pascal pushes left to right and the callee cleans up: stdcall with the
// parameters declared in reverse order.
#define ORPHY_PASCAL __attribute__((stdcall))
#else
#define ORPHY_REGISTER
#define ORPHY_REGISTER_CALLEE_POPS
#define ORPHY_STDCALL
#define ORPHY_PASCAL
#endif

// Fixes the symbol of an entry point, so that the export directory can name
// it without the decorations each convention adds.
#define ORPHY_ENTRY_SYMBOL(name) __asm__("orphy_entry_" #name)
