// Values of Pravex1Demo that are this implementation's own choice, in one place.
#pragma once

namespace pravex {

// Address of the update check; the version and the type are appended as query values.
constexpr const char* kUpdateCheckUrl = "https://www.example.com/modules/pravex1/version.php";
constexpr int kUpdateCheckType = 5;
constexpr const char* kWebSiteUrl = "https://www.example.com/";

}  // namespace pravex
