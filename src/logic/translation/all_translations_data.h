#pragma once

#include <vector>

// The texts of each locale, kept as plain data; TranslationTable builds its maps from it.
namespace TranslationData {

struct Entry {
    const char16_t *key;
    const char16_t *text;
};
using LocaleTable = std::vector<Entry>;

extern const LocaleTable zhCN;
extern const LocaleTable enUS;
extern const LocaleTable ruRU;
extern const LocaleTable viVN;
extern const LocaleTable zhTW;
extern const LocaleTable zhHK;
extern const LocaleTable jaJP;

} // namespace TranslationData
