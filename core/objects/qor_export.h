// Marks kernel functions. Inside the application they are hidden: external
// bundles reach them only through the plug-in API framework, whose entry
// points carry the same names. Code built as a bundle (QOR_BUNDLE defined)
// sees plain declarations.
#pragma once

#if defined(QOR_BUNDLE) && QOR_BUNDLE
#define QOR_API
// A kernel function that bundles call under another symbol name.
#define QOR_BUNDLE_SYMBOL(name) __asm__(name)
#define QOR_KERNEL_SYMBOL(name)
#else
#define QOR_API __attribute__((visibility("hidden")))
#define QOR_BUNDLE_SYMBOL(name)
// A kernel function whose exported name the C library also defines: inside
// the application it gets a name of its own.
#define QOR_KERNEL_SYMBOL(name) __asm__(name)
#endif

// The application's only exported function.
#define MACHOGLUE_EXPORT __attribute__((visibility("default")))
