/*
 * Finds sections and controls in a Layout and writes into a ReportPage. Writers go through item(),
 * which matches the section name, then the control name, and checks the kind. Readers go through
 * Layout::find, which ignores the kind and gives an empty value when nothing matches.
 */
#include "results/ReportLayout.h"

namespace talvex::results::report {

const Section* Layout::section(SectionRole role) const
{
    const int i = int(role);
    // Relies on the sections being in SectionRole order, as banded builds them: Detail, 2, is the
    // third entry. A shorter list yields null.
    return i < sections.size() ? &sections[i] : nullptr;
}

const Item* Layout::find(const QString& sectionName, const QString& itemName) const
{
    // The first section and the first item with those names win; a later duplicate is never
    // reached.
    for (const Section& s : sections)
        if (s.name == sectionName)
            for (const Item& it : s.items)
                if (it.name == itemName)
                    return &it;
    return nullptr;
}

Expected<Item*> ReportPage::item(const QString& sectionName, const QString& itemName, ItemKind kind)
{
    for (Section& s : m_layout.sections) {
        if (s.name != sectionName)
            continue;
        for (Item& it : s.items) {
            if (it.name != itemName)
                continue;
            // A name found with the wrong kind fails at once, without searching further for a
            // control of the right kind.
            if (it.kind != kind)
                return failure(QStringLiteral("%1: %2.%3 is not a %4")
                                   .arg(m_layout.name, sectionName, itemName,
                                        kind == ItemKind::Label ? QStringLiteral("label") : QStringLiteral("image box")));
            return &it;
        }
    }
    return failure(QStringLiteral("%1 has no control %2.%3").arg(m_layout.name, sectionName, itemName));
}

Result ReportPage::setCaption(const QString& section, const QString& name, const QString& text)
{
    Expected<Item*> it = item(section, name, ItemKind::Label);
    if (!it)
        return failure(it.error());
    (*it)->caption = text;
    return {};
}

Result ReportPage::setPicture(const QString& section, const QString& name, const QImage& picture)
{
    Expected<Item*> it = item(section, name, ItemKind::Image);
    if (!it)
        return failure(it.error());
    (*it)->picture = picture;
    return {};
}

QString ReportPage::caption(const QString& section, const QString& name) const
{
    const Item* it = m_layout.find(section, name);
    return it ? it->caption : QString();
}

QImage ReportPage::picture(const QString& section, const QString& name) const
{
    const Item* it = m_layout.find(section, name);
    return it ? it->picture : QImage();
}

} // namespace talvex::results::report
