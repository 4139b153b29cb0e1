// Date and zone of the default header.
#include "Smtpprot.h"

int LocalZoneBias() {
  TIME_ZONE_INFORMATION zone;
  DWORD kind = GetTimeZoneInformation(&zone);
  if (kind == TIME_ZONE_ID_INVALID) return 0;
  // A zone without daylight time reports "unknown" but still has its bias.
  long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  return static_cast<int>(bias);
}

std::string TimeZoneOffset() { return FormatZoneOffset(LocalZoneBias()); }

std::string Rfc822DateTime(TDateTime t) { return FormatRFC822Date(t, LocalZoneBias(), false); }
