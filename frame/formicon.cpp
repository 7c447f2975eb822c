/*
 * Maps a stored status icon number to a newly built icon object of that status; values that are
 * not whole numbers from 1 to 28 get the unknown icon.
 */
#include "frame/helpers.h"

namespace tp {

std::unique_ptr<ResourceIcon> FORMICON(double value) {
    // Compared as a number: only the whole numbers 1 to 28 have icons of their own.
    const int number =
        value >= 1 && value <= 28 && value == static_cast<int>(value) ? static_cast<int>(value) : 0;
    // Zero, the code for every rejected value, has no case and reaches the default.
    switch (number) {
    // Each case builds a fresh object, which the caller then owns through the returned unique_ptr.
    case 1:
        return std::make_unique<INICON>();
    case 2:
        return std::make_unique<OUTICON>();
    case 3:
        return std::make_unique<MEETINGICON>();
    case 4:
        return std::make_unique<DISTURBICON>();
    case 5:
        return std::make_unique<VACATIONICON>();
    case 6:
        return std::make_unique<LUNCHICON>();
    case 8:
        return std::make_unique<DOCTOR1>();
    case 9:
        return std::make_unique<MEETING2>();
    case 10:
        return std::make_unique<WORKATHOME>();
    case 11:
        return std::make_unique<GOLFICON>();
    case 12:
        return std::make_unique<AIRPLANEICON>();
    case 13:
        return std::make_unique<HELICOPTERICON>();
    case 14:
        return std::make_unique<TANKICON>();
    case 15:
        return std::make_unique<SATELITEICON>();
    case 16:
        return std::make_unique<TRUCKICON>();
    case 17:
        return std::make_unique<TOILETICON>();
    case 18:
        return std::make_unique<PAGERICON>();
    case 19:
        return std::make_unique<ICONANCHOR>();
    case 20:
        return std::make_unique<ICONARCH>();
    case 21:
        return std::make_unique<ICONBRUSH>();
    case 22:
        return std::make_unique<ICONFILES>();
    case 23:
        return std::make_unique<ICONFLAG>();
    case 24:
        return std::make_unique<ICONHAPPY>();
    case 25:
        return std::make_unique<ICONLOCK>();
    case 26:
        return std::make_unique<ICONMONEY>();
    case 27:
        return std::make_unique<ICONRESTROOM>();
    case 28:
        return std::make_unique<ICONSCALES>();
    default:
        return std::make_unique<UNKNOWNICON>(); // 7 and every number without an icon of its own
    }
}

} // namespace tp
