# cpack -G DEB: one package with both programs, their papers and the desktop files.
# The dependencies are worked out from the programs' libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Varnel developers")
set(CPACK_PACKAGE_CONTACT ${VARNEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slow Morse (QRSS) beacon keyer for the sound card")
# Lines of at most 76 characters: dpkg and apt show them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Varnel turns the sound card into a QRSS beacon keyer for amateur radio.
It writes one beacon cycle of audio - a fast Morse identification, then up
to eight slow Morse messages keyed at once, each on its own tone a few hertz
apart, with its own dot length and level - and plays it again at the start
of every cycle, so that an SSB transmitter fed from the sound card sends it.
A run can start at a chosen time of day and last a chosen number of minutes,
play on a chosen sound card, and key the transmitter through hamlib: a
rigctld, the rig's CAT command, a serial port's RTS or DTR, or a CM108 GPIO.

The package holds the window (varnel), found in the desktop menu under Ham
Radio, and varnel-cli, which checks a beacon's settings and writes its wave
file without a window, for headless stations and scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY varnel)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARNEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ALSA's plugins carry the sound to PulseAudio or PipeWire on a desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2-plugins)
# rigctld, for a rig that the beacon shares with other programs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libhamlib-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
