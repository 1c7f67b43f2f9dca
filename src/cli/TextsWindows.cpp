#include "cli/Texts.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// msgfmt's catalogue of po/ru.po, built into the program (cmake/BytesSource.cmake).
extern const unsigned char RUSSIAN_CATALOGUE[];
extern const std::size_t RUSSIAN_CATALOGUE_SIZE;

namespace {

// A catalogue in msgfmt's little-endian format: after the magic number and
// the revision, the count of texts and the offsets of two tables of
// (length, offset) pairs, the English texts in sorted order and their
// translations, each text ended by a zero. One that does not hold together
// is taken as empty, so the texts stay English.
class Catalogue {
public:
    Catalogue(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size)
    {
        if (size_ < 20 || Word(0) != 0x950412de || (Word(4) >> 16) != 0)
            return;
        const std::uint32_t count = Word(8);
        const std::uint32_t originals = Word(12);
        const std::uint32_t translations = Word(16);
        if (!Table(originals, count) || !Table(translations, count))
            return;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!Text(originals, i) || !Text(translations, i))
                return;
        count_ = count;
        originals_ = originals;
        translations_ = translations;
    }

    // The translation of ENGLISH, or nullptr.
    const char* Find(const char* english) const
    {
        std::uint32_t low = 0, high = count_;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            const int order = std::strcmp(english, Text(originals_, middle));
            if (order == 0)
                return Text(translations_, middle);
            if (order < 0)
                high = middle;
            else
                low = middle + 1;
        }
        return nullptr;
    }

private:
    std::uint32_t Word(std::size_t at) const
    {
        return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }

    bool Table(std::uint32_t at, std::uint32_t count) const
    {
        return at <= size_ && count <= (size_ - at) / 8;
    }

    // The text of the table's entry I, or nullptr when it lies outside the
    // bytes or has no zero at its end.
    const char* Text(std::uint32_t table, std::uint32_t i) const
    {
        const std::uint32_t length = Word(table + std::size_t{8} * i);
        const std::uint32_t at = Word(table + std::size_t{8} * i + 4);
        if (at >= size_ || length >= size_ - at || bytes_[at + length] != 0)
            return nullptr;
        return reinterpret_cast<const char*>(bytes_ + at);
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::uint32_t count_ = 0;
    std::uint32_t originals_ = 0;
    std::uint32_t translations_ = 0;
};

bool russian = false;

} // namespace

void ReadMessageLocale()
{
    // The user's display language, the one Windows shows its own texts in
    // and Qt the window program's, not the user's locale of number and date
    // formats (GetUserDefaultLocaleName), which many set to Russian under
    // an English Windows.
    russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
}

const char* Tr(const char* english)
{
    if (!russian)
        return english;
    static const Catalogue catalogue(RUSSIAN_CATALOGUE, RUSSIAN_CATALOGUE_SIZE);
    const char* translated = catalogue.Find(english);
    return translated != nullptr ? translated : english;
}
