// The maker's platform functions: constants, variables and built-ins that
// let games written for other platforms run here.
#pragma once

// Appends the 82 platform constants (os_*, device_*, browser_*,
// achievement_*, asset_*, ds_type_*, ...) to the named constants.
void InitZuzoConstants();
