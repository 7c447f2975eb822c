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

// Where the administration's tab control and resource list sit, in dialog units.
inline constexpr int ResourceTabX = 143, ResourceTabY = 40, ResourceTabWidth = 249, ResourceTabHeight = 172;

} // namespace tp::resources
