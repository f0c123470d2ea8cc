#pragma once

#include <QString>

namespace tembrasim {

// Misbehaviours the simulated kit can be told to show.
struct SimFaults
{
    bool silent = false;       // never reply to a request
    static constexpr int kMaxSlowMs = 600000;
    int slowMs = 0;            // act on each request this late, 0 to kMaxSlowMs
    bool shortReplies = false; // RREG and RRSE replies one character short
    bool badFrameSize = false; // every fourth frame has a payload of a wrong size
    bool garbage = false;      // random bytes (never '#') before messages
    bool split = false;        // write in random small chunks
    bool bare = false;         // TCP: frames without message framing, no replies
    bool httpStall = false;    // information document: accept, never answer
    bool httpBadJson = false;  // information document: a body that is no JSON
    bool httpHuge = false;     // information document: a body of many megabytes

    // Parses "silent,slow:200,split"; on an unknown entry or a delay out of range returns false and
    // names the entry in error.
    static bool parse(const QString &list, SimFaults *faults, QString *error = nullptr);
};

} // namespace tembrasim
