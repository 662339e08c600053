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
A run can start at a chosen time of day, last a chosen number of minutes and
keep its cycles on UTC frames, play on a chosen sound card, and key the
transmitter through hamlib: a rigctld, the rig's CAT command, a serial
port's RTS or DTR, or a CM108 GPIO. A tuning tone at the beacon's peak
level helps set the transmitter's drive.

The package holds the window (varnel), found in the desktop menu under Ham
Radio, and varnel-cli for headless stations and scripts: check shows how
each message fits the cycle, render writes the cycle's wave file, preview
draws the beacon as the receiving stations' grabbers will show it, beacon
runs it unattended on its UTC frames (also as a systemd user service), and
tune keys the transmitter with the tuning tone.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY varnel)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARNEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds the window's icon, an SVG, through the SVG plugin, which no library links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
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
