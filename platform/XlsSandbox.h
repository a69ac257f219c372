#pragma once

#include <QtGlobal>

// The rights the old-workbook helper keeps while freexl parses a file.
//
// freexl parses the whole workbook inside freexl_open, and it reads past its
// buffers on crafted files, so the helper gives up its rights before that
// call: after Enter() the process can read files and write to its standard
// output and error, nothing else. Any other system call ends the process
// (SIGSYS), and the program reports the file as damaged.
namespace XlsSandbox {

// Whether this build can sandbox at all. Sanitizer builds cannot: their
// runtimes map shadow memory far past any address-space limit and call what
// the filter forbids, so there the helper runs as a plain child process.
bool Available();

// Loads what freexl will need (its character set converters), then sets the
// address-space limit (`memoryBytes` above what the process already has),
// no new privileges, and the system call filter. False when the kernel
// refused any of it; the helper must not read the file then.
bool Enter(qint64 memoryBytes);

}
