#pragma once

#include "happensbefore.h"

namespace libtembraqt5 {

// A record that queued signals carry from one thread to another (frames, settings, results).
// Qt copies it in the sender's thread and the receiver reads that copy after the posted-event
// queue's lock, which ThreadSanitizer cannot see: it would take every field of every copy for a
// race, and matching the thousands of such reports to suppressions was most of the cost of a
// test under it. So the copy tells it the order itself: the record's last member, an End, marks
// the whole record written, and every copy made from the record, and its destruction, first
// waits for that mark, before it touches a field. Costs nothing in other builds.
//
// T derives from QueuedValue<T> and ends with `QueuedValue<T>::End queuedEnd;`. A receiver in
// another thread copies the record before it reads it (a slot parameter by value, or a copy as
// its first step).
template <typename T>
class QueuedValue
{
public:
    class End
    {
    public:
        End() = default;
        End(const End &) { happensBefore(this); }
        End &operator=(const End &)
        {
            happensBefore(this);
            return *this;
        }
#ifdef TEMBRA_ORDER_ANNOTATED
        // The last member goes first: a queued copy that nobody read (its receiver gone) is
        // destroyed after its writer too.
        ~End() { happensAfter(this); }
#endif
    };

    QueuedValue() = default;
    QueuedValue(const QueuedValue &other) { happensAfter(&static_cast<const T &>(other).queuedEnd); }
    QueuedValue &operator=(const QueuedValue &other)
    {
        happensAfter(&static_cast<const T &>(other).queuedEnd);
        return *this;
    }

protected:
    ~QueuedValue() = default;
};

} // namespace libtembraqt5
