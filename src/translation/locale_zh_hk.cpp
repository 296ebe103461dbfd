/*
 * Defines `zhHK`, a locale table that holds no entries.
 */
#include "translation/all_translations_data.h"

namespace TranslationData {

const LocaleTable zhHK = {
};

} // namespace TranslationData
