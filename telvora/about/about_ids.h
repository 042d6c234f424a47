// The about dialog's template (telvora/about/telvora_about.rc) and its controls, as about.cpp and
// the template both name them.
#pragma once

#define IDD_TELVORA_ABOUT 100

#define IDC_ABOUT_LIBRARY 101
#define IDC_ABOUT_VERSION 102
#define IDC_ABOUT_GATEWAY 103
#define IDC_ABOUT_PROBLEM 104 // what is wrong with TELVORA.ini
#define IDC_ABOUT_FAILURE 105 // why the last transaction failed
#define IDC_ABOUT_BEHIND 106  // history lines not recorded yet
#define IDC_ABOUT_BINDING 107 // the SMPP bind kept between transactions
