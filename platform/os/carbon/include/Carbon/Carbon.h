// The Carbon stand-in: the umbrella header.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LaunchServices.h>
#include <Carbon/CarbonTypes.h>
#include <Carbon/CarbonEvents.h>
#include <Carbon/Files.h>
#include <Carbon/HIToolbox.h>
#include <Carbon/Navigation.h>
