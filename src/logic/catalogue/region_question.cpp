#include "logic/catalogue/region_question.h"

#include "logic/base/service_registry.h"
#include "logic/catalogue/catalogue_backend.h"
#include "logic/catalogue/geo_detector.h"
#include "logic/translation/all_translations.h"

#include <QLocale>

namespace {

struct LocaleOverride {
    QString name;
};

QString &localeOverride() { return ServiceRegistry::instance<LocaleOverride>().name; }

} // namespace

namespace RegionQuestion {

void setLocaleNameForTesting(const QString &name) { localeOverride() = name; }

QCoro::Task<bool> isFromCN()
{
    const QString localeName = localeOverride().isEmpty() ? QLocale::system().name() : localeOverride();
    // The language code, not the country: a zh_CN system does not pass this test.
    const QString language = TranslationTable::normalise(localeName).first.toUpper();

    auto detecting = GeoDetector::detect(false);
    const GeoInfo geo = co_await detecting;

    UserSource *users = ServiceRegistry::find<UserSource>();
    const std::optional<AccountRecord> account = users ? users->currentUser() : std::nullopt;
    if (!account)
        co_return false; // the account controller is not there yet: an error, so false
    if (language == QLatin1String("CN"))
        co_return true;
    if (geo.countryCode.toUpper() == QLatin1String("CN"))
        co_return true;
    co_return account->source && account->source->toUpper() == QLatin1String("CN");
}

} // namespace RegionQuestion
