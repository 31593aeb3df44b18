#!/bin/bash
# Writes the registry of `make run`'s own demo set-up: the projects root
# DEMO_DIR/projects and the current project (a name under it, or a full
# path), in a registry folder of its own so that a developer's registry is
# never touched; the demo project also gets its project file on its first run.
# Usage: demo_registry.sh DEMO_DIR PROJECT
set -euo pipefail
demo_dir=$1
project=$2
mkdir -p "$demo_dir/registry" "$demo_dir/projects"
value() {
	printf '<value>\n<name>\n%s\n</name>\n<type>\n1\n</type>\n<text>\n%s\n</text>\n</value>\n' "$1" "$2"
}
{
	printf '<registry>\n<key>\n<path>\n%s\n</path>\n' 'Software\Ostrel\software\tavin'
	value ProjectsDir "$demo_dir/projects"
	value CurrentProject "$project"
	printf '</key>\n</registry>\n'
} > "$demo_dir/registry/current_user.xml.tmp"
mv "$demo_dir/registry/current_user.xml.tmp" "$demo_dir/registry/current_user.xml"
# The demo project's own project file, on the first run only: a project the
# server has saved since is never overwritten. Its picture goes into the
# project's media folder, where its clip names it, whenever it is missing.
if [ "$project" = demo ]; then
	config="$demo_dir/projects/demo/config"
	content="$demo_dir/projects/demo/content"
	mkdir -p "$config" "$content"
	if [ ! -e "$content/demo_picture.png" ]; then
		cp "$(dirname "$0")/../assets/demo/demo_picture.png" "$content/demo_picture.png.tmp"
		mv -n "$content/demo_picture.png.tmp" "$content/demo_picture.png"
		rm -f "$content/demo_picture.png.tmp"
	fi
	if [ ! -e "$config/default_save.svd" ]; then
		cp "$(dirname "$0")/../assets/demo/default_save.svd" "$config/default_save.svd.tmp"
		mv -n "$config/default_save.svd.tmp" "$config/default_save.svd"
		rm -f "$config/default_save.svd.tmp"
	fi
fi
