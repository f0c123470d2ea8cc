#pragma once

#include <QString>

// One entry of an ini file that could not be used as it stands: a key whose value was replaced (by
// 0, or by the nearest value its control or register holds) or that sits where no key is read,
// or a line that was skipped.
struct IniProblem
{
    QString key;    // empty for a line
    int line = 0;   // the skipped line's number, counted from 1
    QString reason; // for the user, such as "\"nan\" is not a number, read as 0"
};
