// "varnok-scope record": every frame of a run (or a roll stream) to disk
// through the recording library, in sigrok session, HDF5 or CSV files.
// argv[0] is "record". Returns the exit status: 0 done (also when SIGINT or
// SIGTERM ended the run early: the files are closed valid), 1 a failure at
// run time (no device, an output that exists or could not be written, a full
// disk), 2 bad input (nothing is written).
#pragma once

namespace scope {

int RunRecordCommand(int argc, const char *const *argv);

}  // namespace scope
