#pragma once

#include <string>

// The application's short version, as its bundle names it ("CFBundleShortVersionString"), and the
// product code the services are sent with it. Read from the bundle at each call, never cached.
//   parameters["keyfrom"] = appKeyFrom();
// Any thread.
std::string appVersion();
// "course.<short version>.ios": the "keyfrom" of the common parameters, the "prodtype" of a
// feedback and the live host's "version".
std::string appKeyFrom();
