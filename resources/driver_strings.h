// The driver's string table: the texts that a host shows with the driver's
// codes, read from the driver's own resources. Included by qelpng.rc too.
#pragma once

// Shown with the code -15001.
#define QEL_STRING_BIT_DEPTH 15001
#define QEL_STRING_BIT_DEPTH_TEXT "Unsupported PNG bit depth."
