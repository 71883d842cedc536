// Marks kernel functions that external bundles resolve from the application.
#pragma once

#define QOR_API __attribute__((visibility("default")))
