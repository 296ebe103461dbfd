/*
 * Registers the service's fixed web pages in a route table and builds the HTML page for error
 * answers. The fixed pages are put together once, when addSitePages runs, and each handler keeps
 * its finished text to serve later requests. Fixed and error pages share one small template.
 */
#include "site_pages.h"

namespace devservice {

namespace {

// Title and body go in unescaped, so both must already be valid HTML; the title appears in the
// head and again as the heading.
std::string page(const std::string &language, const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"" + language + "\">\n<head><meta charset=\"utf-8\"><title>" + title
        + "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + body + "\n</body>\n</html>\n";
}

void addPage(RouteTable &table, const char *path, std::string html)
{
    table.add("GET", path, [html = std::move(html)](const ApiRequest &) { return HttpAnswer::html(html); });
}

} // namespace

void addSitePages(RouteTable &table)
{
    table.add("GET", "/generate_204", [](const ApiRequest &) { return HttpAnswer::noContent(); });
    // Paths are matched literally, so the trailing slash is part of the route: "/site" alone does
    // not find this page.
    addPage(table, "/site/", page("en", "Orvane", "<p>The Orvane development service runs on this machine.</p>"));
    addPage(table, "/download/",
            page("en", "Download Orvane", "<p>Builds of the client are made from the source tree.</p>"));
    addPage(table, "/agreements/terms_zh.html",
            page("zh", "服务条款", "<p>本页面为开发环境中的服务条款示例。</p>"));
    addPage(table, "/agreements/terms_en.html",
            page("en", "Terms of Service", "<p>These are the sample terms of the development environment.</p>"));
    addPage(table, "/agreements/privacy_zh.html",
            page("zh", "隐私协议", "<p>本页面为开发环境中的隐私协议示例。</p>"));
    addPage(table, "/agreements/privacy_en.html",
            page("en", "Privacy Policy", "<p>This is the sample privacy policy of the development environment.</p>"));
    addPage(table, "/store/review", page("en", "Write a review", "<p>Thank you for rating Orvane.</p>"));
}

// A status without its own wording gets a title from the number, so 400 gives "400 Error".
HttpAnswer pageNotFound(int status)
{
    const std::string title = status == 405 ? "405 Method Not Allowed"
        : status == 413                     ? "413 Payload Too Large"
        : status == 404                     ? "404 Not Found"
                                            : std::to_string(status) + " Error";
    return HttpAnswer::html(page("en", title, "<p>" + title + "</p>"), status);
}

} // namespace devservice
