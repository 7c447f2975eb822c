#pragma once
// Dialog resources of resource booking: the resource administration ("_ResourceForm") and its
// "Details" page ("resourceTabControl_Details"), the category dialog ("_ResourceCategory"), the
// booking purge ("PurgeBookings"), the booking date range ("_dlgDateRange") and the booking form
// ("_BOOKINGFORM").
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& ResourceFormDialog();
const window::DialogResource& ResourceDetailsPage();
const window::DialogResource& ResourceCategoryDialog();
const window::DialogResource& PurgeBookingsDialog();
const window::DialogResource& DateRangeDialog();
const window::DialogResource& BookingFormDialog();

// The widths of the table fields the edits store into: a resource's description (RES_DESC), a
// category's (RT_DESC), a booking's title (B_TITLE) and its notes (B_NOTES1 and B_NOTES2
// together, a line break counting as two).
inline constexpr int ResourceDescWidth = 60, ResourceCategoryWidth = 50, BookingTitleWidth = 60,
                     BookingNotesLimit = 508;

// Where the administration's tab control and resource list sit, in dialog units.
inline constexpr int ResourceTabX = 143, ResourceTabY = 40, ResourceTabWidth = 249, ResourceTabHeight = 172;

} // namespace tp::resources
