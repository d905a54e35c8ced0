// Access files are read in a child process, the Access reader, so that whatever a damaged file
// does to the reader (a crash inside libmdb, an endless loop, a flood of warnings) costs the
// reader and never the program that asked for the import.
//
// The reader is the korvane-import program started with --reader-fd: it converts one file with
// ConvertAccessFile and reports to its parent over that file descriptor, one line each:
//   progress DONE TOTAL
//   done TABLES ROWS CODEPAGE          (CODEPAGE percent-encoded, may be empty)
//   failed ERROR                       (ERROR percent-encoded)
// Its standard output and error go to the parent, which keeps the first lines and drops the
// rest. The parent stops the reader by killing it: on cancel, and at the time limit.
#pragma once

#include "import/MdbImport.h"

#include <QString>
#include <chrono>

namespace kv {

// ConvertAccessFile, run by the Access reader: the same files, report and progress callback
// (called on the calling thread about every 50 ms, also while the reader is silent; returning
// false kills the reader and leaves no output). In addition:
// - a reader that dies on a signal, ends without a result or runs past the time limit gives
//   -1 with report->damaged set and an error naming the file as damaged (the kept warning
//   lines, if any, are quoted);
// - report->warnings holds the first lines the reader wrote (at most kKeptWarningLines of at
//   most 300 characters each); everything after them is counted and dropped, so a reader that
//   writes without end costs no memory;
// - a reader that cannot be started gives -1 with an error naming the program.
// Temporary files of a killed reader are removed. Safe to run on a worker thread.
int ConvertAccessFileIsolated(const QString& input, const QString& output,
                              const ImportOptions& options, ImportReport* report = nullptr);

// Lines of the reader's output kept for the message and the log.
constexpr int kKeptWarningLines = 8;

// The wall-clock ceiling of an import of a file of `bytes` bytes when the options give none:
// one minute, and one more for every 20 MB.
std::chrono::milliseconds DefaultImportTimeLimit(long long bytes);

// The reader program: the one set with SetAccessReaderProgram, else korvane-import beside the
// running program, else the one of the build tree, else the installed one.
QString AccessReaderProgram();
void SetAccessReaderProgram(const QString& path);

// The reader's side: converts `input` into `output` and reports on `channelFd` as described
// above. Limits itself first: no core file, and a processor-time limit a little above
// `timeLimit` in case its parent is gone. Returns the exit status (0 or 1).
int ServeAccessReader(const QString& input, const QString& output, const QString& codePage,
                      std::chrono::milliseconds timeLimit, int channelFd);

} // namespace kv
