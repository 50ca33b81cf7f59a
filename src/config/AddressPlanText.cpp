/*
 * Words a refused plan for the user: PlanRefusalText picks the outer message, and PlanFaultText
 * supplies the reason that goes into it as the last argument. The wording comes from the string
 * table by number, and the plan's fault decides which of its other fields are read.
 */
#include "config/AddressPlanText.h"

namespace {

// Why a plan is refused, in the user's words.
QString PlanFaultText(const AddressPlan& plan, UiLanguage language)
{
    const auto text = [language](int id) { return LoadString(id, language); };
    switch (plan.fault) {
    case PlanFault::NotUtf8:
        return text(2306);
    case PlanFault::BadQuoting:
        return text(2307);
    case PlanFault::UnknownColumn:
        return text(2308).arg(plan.value);
    case PlanFault::RepeatedColumn:
        return text(2309).arg(plan.value);
    case PlanFault::MissingColumn:
        return text(2310).arg(plan.value);
    case PlanFault::FieldCount:
        // The line's own count goes first, then the header's: five fields under a seven-column
        // header give 5 and 7.
        return text(2311).arg(plan.count).arg(plan.expected);
    case PlanFault::MissingField:
        return text(2312).arg(plan.value);
    case PlanFault::BadMac:
        return text(2217).arg(plan.value);
    case PlanFault::BadAddress:
        return text(2218).arg(plan.value);
    case PlanFault::BadNetmask:
        return text(2313).arg(plan.value);
    case PlanFault::BadRemote:
        return text(2314).arg(plan.value);
    case PlanFault::BadServer:
        return text(2370).arg(plan.value);
    case PlanFault::ServerWithoutRemote:
        return text(2315);
    case PlanFault::RepeatedMac:
        return text(2316).arg(plan.value).arg(plan.firstLine);
    case PlanFault::RepeatedAddress:
        return text(2317).arg(plan.value).arg(plan.firstLine);
    case PlanFault::NoDevices:
        return text(2318);
    case PlanFault::None:
    case PlanFault::TooLarge: // worded with the file, having no line
        break;
    }
    // Empty for a plan without a fault; PlanRefusalText would still name a file and line, so it is
    // meant for refused plans.
    return {};
}

} // namespace

QString PlanRefusalText(const QString& file, const AddressPlan& plan, UiLanguage language)
{
    // Too large has no line: the file was not read.
    if (plan.fault == PlanFault::TooLarge)
        return LoadString(2341, language).arg(file).arg(kMaxPlanBytes / (1024 * 1024));
    return LoadString(2305, language).arg(file).arg(plan.line).arg(PlanFaultText(plan, language));
}
