// The program entry: the start-up version line, the command line parsed into
// the command definition, the chosen handler run, every error printed on a
// line of its own on standard output, and the exit status.
#include <iostream>
#include <new>
#include <string>

#include "libraries/commandline/settings.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/pool/pool.h"
#include "source/command.h"
#include "source/release/release.h"

namespace {

int run(int argc, char** argv) {
  const zarn::release::ReleaseStruct release = zarn::release::Current();
  std::cout << "Version: " << release.Version << '\n';

  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  auto settings = zarn::commandline::New(program, zarn::command::NewDefinition());
  settings->ParseOsArgs(argc, argv).Execute();

  if (settings->HasErrors()) {
    // The command's log lines come before its errors.
    zarn::log::Flush();
    for (const zarn::Error& error : settings->Errors()) std::cout << error.message << '\n';
    std::cout.flush();
    return 1;
  }
  const bool executed = settings->WasExecuted();
  std::cout.flush();
  return executed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  zarn::pool::TuneAllocator();
  zarn::pool::SetProcessEndsWithCommand(true);
  // With more than one core, the log's writes to a file go on beside the
  // run's work (on a single core the hand-overs would cost more).
  zarn::log::WriteFilesInBackground(zarn::pool::Cores() > 1);
  // Handlers turn running out of memory into their error; this catches it
  // in what runs around them (the parser, printing the errors).
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout << "out of memory\n";
    std::cout.flush();
    return 1;
  }
}
