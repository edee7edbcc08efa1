// SPDX-License-Identifier: MIT
// What software centres read from the installed AppStream data: the developer,
// the branding colours, the controls, the requirements, the addresses and the summary.
#include "platform/Graphics.h"

#include <QDomDocument>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Gives a null element when the variable is unset, the file cannot be opened or the XML does not
// parse. QDom nodes are reference counted, so the element stays usable after the local document is
// gone.
QDomElement Component()
{
    const char* path = std::getenv("VORLO_METAINFO");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    return document.documentElement();
}

// The texts, or one attribute, of the elements at a path of child names ("*" for
// any) below the component that carry the given attributes; an element in another
// language than the untranslated one counts only when asked for by xml:lang.
QStringList Find(const QDomElement& component, const QString& path,
                 const std::vector<std::pair<QString, QString>>& having, const QString& attribute)
{
    // Starts with the component alone and replaces the list, name by name, with the matching
    // children of everything in it; a name that matches nothing leaves it empty, and so the
    // result.
    std::vector<QDomElement> level{component};
    for (QString name : path.split(u'/')) {
        // Qt takes an empty tag name to mean any element.
        if (name == u"*")
            name.clear();
        std::vector<QDomElement> next;
        for (const QDomElement& parent : level)
            for (QDomElement child = parent.firstChildElement(name); !child.isNull();
                 child = child.nextSiblingElement(name))
                next.push_back(child);
        level = std::move(next);
    }
    QStringList out;
    for (const QDomElement& element : level) {
        // All given attributes must match. A missing attribute reads as empty, so asking for an
        // empty value also accepts elements without it.
        bool matches = true;
        bool askedForLanguage = false;
        for (const auto& [name, value] : having) {
            matches = matches && element.attribute(name) == value;
            askedForLanguage = askedForLanguage || name == u"xml:lang";
        }
        // Only the elements at the end of the path are checked for a language, not their parents.
        if (matches && (askedForLanguage || !element.hasAttribute(QStringLiteral("xml:lang"))))
            out << (attribute.isEmpty() ? element.text().trimmed() : element.attribute(attribute));
    }
    // Sorting makes the result independent of the order in the file, so expected lists with
    // several entries must be written in sorted order.
    out.sort();
    return out;
}

QString Hex(TColor c)
{
    // Eight characters hold the hash sign, six digits and the closing zero. The digits are lower
    // case and the comparison is exact, so the file must write its colours that way too.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return QString::fromLatin1(text);
}

const QString Project = QStringLiteral("https://github.com/vorlo/vorlo");

// One query for Find and its full answer. With no attribute named the element's text is compared;
// an empty expected list means that no such element may exist.
struct Item {
    const char* what;
    QString path;
    std::vector<std::pair<QString, QString>> having;
    QString attribute;
    QStringList expected;
};

TEST(Metainfo, DeclaresWhatTheGameIsAndNeeds)
{
    const QDomElement component = Component();
    // A null element has an empty tag name, so a file that could not be read stops the test here.
    ASSERT_EQ(component.tagName(), u"component") << "no AppStream data in $VORLO_METAINFO";
    const Item items[] = {
        {"developer id", "developer", {}, "id", {"io.github.vorlo"}},
        {"developer name", "developer/name", {}, {}, {"The Vorlo developers"}},
        // Readers of Debian 12's AppStream know the developer by this tag only.
        {"developer name, older form", "developer_name", {}, {}, {"The Vorlo developers"}},
        {"light colour, the tray's silver", "branding/color", {{"type", "primary"}, {"scheme_preference", "light"}},
         {}, {Hex(clSilver)}},
        {"dark colour", "branding/color", {{"type", "primary"}, {"scheme_preference", "dark"}}, {}, {"#404040"}},
        {"controls", "supports/control", {}, {}, {"keyboard", "pointing", "touch"}},
        {"screen", "requires/display_length", {{"compare", "ge"}}, {}, {"768"}},
        {"nothing else required", "requires/*", {}, {}, {"768"}},
        {"nothing recommended", "recommends/*", {}, {}, {}},
        {"internet", "supports/internet", {}, {}, {"offline-only"}},
        {"homepage", "url", {{"type", "homepage"}}, {}, {Project}},
        {"bug tracker", "url", {{"type", "bugtracker"}}, {}, {Project + "/issues"}},
        {"source browser", "url", {{"type", "vcs-browser"}}, {}, {Project}},
    };
    // Whole lists are compared, so an extra element fails as well as a missing one: a second
    // requirement would add a second text beside 768.
    for (const Item& item : items)
        EXPECT_EQ(Find(component, item.path, item.having, item.attribute), item.expected) << item.what;
}

TEST(Metainfo, EveryAddressIsUnderTheProjectTheIdNames)
{
    const QDomElement component = Component();
    // An id under io.github names the owner of that name on github.com.
    const QStringList id = Find(component, "id", {}, {}).value(0).split(u'.');
    // The parts are read by index below, so the count is settled first; without an id the split
    // gives a single empty part and the test ends here.
    ASSERT_EQ(id.size(), 4);
    ASSERT_EQ(id[0] + "." + id[1], u"io.github");
    // The closing slash keeps out owners whose names merely begin with this one.
    const QString owner = "https://github.com/" + id[2] + "/";
    const QStringList urls = Find(component, "url", {}, {});
    // A fixed count keeps the loop below from passing because it found nothing, and a new address
    // has to be counted here.
    ASSERT_EQ(urls.size(), 3);
    for (const QString& url : urls)
        EXPECT_TRUE(url.startsWith(owner)) << url.toStdString();
}

TEST(Metainfo, SummaryIsShortInEveryLanguageAndTheDescriptionSaysTheGameIsGreek)
{
    const QDomElement component = Component();
    int summaries = 0;
    // Walks the elements directly, because Find would leave out the translated summary.
    for (QDomElement s = component.firstChildElement("summary"); !s.isNull(); s = s.nextSiblingElement("summary")) {
        ++summaries;
        // The length is counted in UTF-16 units, so a Greek letter counts as one, as a Latin one
        // does.
        EXPECT_LE(s.text().size(), 35) << s.text().toStdString();
        EXPECT_FALSE(s.text().endsWith(u'.')) << s.text().toStdString();
    }
    EXPECT_EQ(summaries, 2);
    // Find passes over paragraphs marked with a language, so the word must stand in the
    // untranslated text.
    const QString description = Find(component, "description/p", {}, {}).join(u' ');
    EXPECT_TRUE(description.contains(u"Greek")) << description.toStdString();
}

} // namespace
