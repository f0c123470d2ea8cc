/*
 * Converts enumeration values to and from their declared names through a traits table that lists
 * values and declaration texts by position. Lookups by text compare directly against the
 * declarations, stopping each at '=', a blank or NUL, so valueOf works before any table is built.
 * nameOf first builds, once, a name table by copying every declaration into one static buffer and
 * cutting each copy at the end of its name. The buffer's size is counted at compile time from the
 * declarations.
 */
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>

namespace libtembraqt5 {

// Declaration table of one named enumeration; specialised next to each enumeration.
template <typename E>
struct NamedEnumTraits;

// Text names of an enumeration, built from its declaration texts ("KELVIN = 0", "WREG").
// Values and declarations are constant; the name table is built once and read-only after.
template <typename E>
class NamedEnum
{
    using Traits = NamedEnumTraits<E>;

public:
    static constexpr int size() { return int(Traits::count); }

    // std::call_once runs the build once even when threads race, and later calls return at once.
    static void initializeNames()
    {
        std::call_once(state().once, [] {
            State &s = state();
            std::size_t offset = 0;
            for (std::size_t i = 0; i < Traits::count; ++i) {
                const char *decl = Traits::declarations[i];
                const std::size_t full = std::strlen(decl);
                // Each declaration is copied whole, and a second NUL at the end of its name then
                // cuts it, so "KELVIN = 0" reads as "KELVIN". The offset moves by the full length
                // plus one, which fills exactly storageSize() bytes.
                std::memcpy(s.storage + offset, decl, full);
                s.storage[offset + full] = '\0';
                s.storage[offset + nameLength(decl)] = '\0';
                s.names[i] = s.storage + offset;
                offset += full + 1;
            }
            s.built = true;
        });
    }

    // A null text gives no match. Otherwise the first declaration whose name equals the text gives
    // the index.
    static std::optional<int> findName(const char *text)
    {
        if (!text)
            return std::nullopt;
        for (std::size_t i = 0; i < Traits::count; ++i) {
            if (declarationMatches(Traits::declarations[i], text))
                return int(i);
        }
        return std::nullopt;
    }

    // Searches linearly by numeric value, and the first position holding that value wins.
    static std::optional<int> findValue(qint32 value)
    {
        for (std::size_t i = 0; i < Traits::count; ++i) {
            if (qint32(Traits::values[i]) == value)
                return int(i);
        }
        return std::nullopt;
    }

    static std::optional<E> valueOf(const char *text)
    {
        const std::optional<int> index = findName(text);
        if (!index)
            return std::nullopt;
        return Traits::values[*index];
    }

    // Returns null for a value the table does not hold, such as one cast from an out-of-range
    // integer.
    static const char *nameOf(qint32 value)
    {
        initializeNames();
        const std::optional<int> index = findValue(value);
        return index ? state().names[*index] : nullptr;
    }
    static const char *nameOf(E value) { return nameOf(qint32(value)); }

    // No range check is made, so the index must lie within 0..size()-1.
    static E valueAt(int index) { return Traits::values[index]; }

private:
    // Characters that end a name within its declaration.
    static constexpr bool isTerminator(char c) { return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

    static std::size_t nameLength(const char *decl)
    {
        std::size_t n = 0;
        while (!isTerminator(decl[n]))
            ++n;
        return n;
    }

    // Exact comparison of a declared name with a candidate; stops at the candidate's NUL.
    static bool declarationMatches(const char *decl, const char *text)
    {
        std::size_t i = 0;
        for (; !isTerminator(decl[i]); ++i) {
            if (text[i] == '\0' || text[i] != decl[i])
                return false;
        }
        // Matching every name character is not enough, because the text must end there too, so
        // "WREGX" and "WRE" both fail.
        return text[i] == '\0';
    }

    // Counts at compile time each declaration's full length plus its NUL, so "WREG" adds 5; the
    // total sizes the storage array.
    static constexpr std::size_t storageSize()
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < Traits::count; ++i) {
            const char *d = Traits::declarations[i];
            std::size_t n = 0;
            while (d[n] != '\0')
                ++n;
            total += n + 1;
        }
        return total;
    }

    // Once the table is built, each entry of names points into storage.
    struct State
    {
        std::once_flag once;
        bool built = false;
        char storage[storageSize()] = {};
        const char *names[Traits::count] = {};
    };

    static State &state()
    {
        // As a function-local static, it is constructed on first use, with thread-safe
        // initialisation guaranteed by the language.
        static State s;
        return s;
    }
};

} // namespace libtembraqt5
