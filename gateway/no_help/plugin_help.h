// plugin_help.h for the parts of the gateway that hold no plug-in: no help text.
#define GW_PLUGIN_HELP ""
