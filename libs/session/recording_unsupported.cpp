// Where the recording library is not built (Windows: no libzip or libhdf5
// for MinGW), a recording cannot start; everything else of the session works.
#include "session/session_state.h"

namespace ses {

struct Recording {};

namespace {
Outcome Unsupported() {
    return Fail(SES_ERR_UNSUPPORTED, "recording is not built on this platform");
}
}  // namespace

Outcome RecordStart(SesSession &, const char *, const SesRecordOptions &) { return Unsupported(); }
Outcome RecordFrame(SesSession &) { return Outcome::Ok(); }
Outcome RecordRollPoint(SesSession &) { return Outcome::Ok(); }
Outcome RecordProgress(const SesSession &, SesRecordSummary &) {
    return Fail(SES_ERR_STATE, "no recording is open");
}
Outcome RecordStop(SesSession &, SesRecordSummary *) {
    return Fail(SES_ERR_STATE, "no recording is open");
}
void DestroyRecording(std::unique_ptr<Recording> &recording) { recording.reset(); }

}  // namespace ses

SesSession::SesSession() = default;
SesSession::~SesSession() { ses::DestroyRecording(recording); }
