#pragma once

#include <QString>

/// Where the order dialog's bookings are written: the user's own list inside
/// the users file, or the shared forms stock.
namespace OrderBooking {

/// Saves the list the copies were booked in (`stock`: the shared forms stock,
/// else the current user's record). False when the file could not be written;
/// the booking then stays in memory and a later save writes it.
bool saveList(bool stock);

/// The one message for a booking that could not be saved.
QString saveFailureText();

/// The present date and time as a date value.
double now();

} // namespace OrderBooking
