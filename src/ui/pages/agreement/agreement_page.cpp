#include "ui/pages/agreement/agreement_page.h"

#include "logic/platform/link_opener.h"
#include "logic/base/url_utils.h"

void AgreementPageState::setKind(int kind)
{
    if (_kind == kind)
        return;
    _kind = kind;
    Q_EMIT kindChanged();
}

void AgreementPageState::componentComplete()
{
    // Whether the browser opened is not reported: the page closes either way. An unknown
    // kind has no address, so there is nothing to open.
    const QString url = UrlUtils::agreementUrl(_kind);
    if (url.isEmpty())
        return;
    openLink(url, QStringLiteral("the agreement"));
}
