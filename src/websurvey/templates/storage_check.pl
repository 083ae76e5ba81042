# Why the storage folder may not be used ('' when it may): it must not lie
# inside the web site, where anyone could fetch its files. It is refused when
# either its path as written (made absolute, ".." taken off as text) or its
# real path (links followed) lies under a folder of the site, as written or
# real: a link inside the site may lead out of it, and one outside into it.
# The site's folders are the server's document root and the folder this
# script is served from (a user's public_html or an alias names another
# folder than the document root). (The hosting service keeps its storage in
# its own protected script folder.) $StorageUse, set by the script, says
# what the refused survey cannot do.
sub StorageProblem {
    return '' if $site_storage eq '1';
    my $root = SiteRoot();
    # A Windows server (IIS sets no DOCUMENT_ROOT) keeps the storage folder
    # under its www folder, where the transfer window finds it; the script
    # folder's permissions keep it from being served.
    return '' if $root eq '' && $NTServer eq 'Y';
    return "The survey cannot $StorageUse: the web server does not say where its web site lies, so the storage folder cannot be checked. The survey's owner must run it on a server that sets DOCUMENT_ROOT or give the script folder in the server profile." if $root eq '';
    my @roots = (TextPath($root), RealPath($root));
    my $served = ServedRoot($root);
    push @roots, TextPath($served), RealPath($served) if $served ne '';
    foreach my $path (TextPath(StorageFolder()), RealPath(StorageFolder())) {
        foreach my $top (@roots) {
            return "The survey cannot $StorageUse: its storage folder lies inside the web site, where anyone could read what it holds. The survey's owner must choose a storage folder outside the web site." if Inside($path, $top);
        }
    }
    return '';
}

# The web site's folder: the server's DOCUMENT_ROOT. A Unix server that sets
# none (some CGI wrappers) gets the folder the survey's pages are read from
# less the web folder's path; when that cannot be told either, '' (and the
# storage folder is refused: unchecked, answers might be served to anyone).
sub SiteRoot {
    my $root = $ENV{'DOCUMENT_ROOT'} || '';
    return $root if $root ne '';
    return '' if $NTServer eq 'Y';
    return '' if $page_folder eq '';
    my @folder = split m{/}, TextPath($page_folder =~ m{^/|^[A-Za-z]:} ? $page_folder : "$FindBin::Bin/$page_folder");
    my ($path) = $web_folder_url =~ m{^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]*(/[^?#]*)?};
    foreach my $part (reverse grep { $_ ne '' } split m{/}, defined $path ? $path : '') {
        return '' unless @folder > 1 && lc(pop @folder) eq lc($part);
    }
    my $top = join('/', @folder);
    return $top eq '' ? '/' : $top;
}

# The folder the server maps this script's address from: the script's file
# (SCRIPT_FILENAME) less the folders its address (SCRIPT_NAME) ends with.
# Where the address's first folder names a folder too (an alias "/survey/"
# for a folder survey/), that folder is the top, unless the whole address
# lies under the site's root. '' when the server does not tell.
sub ServedRoot {
    my ($root) = @_;
    my $file = $ENV{'SCRIPT_FILENAME'} || '';
    my $name = $ENV{'SCRIPT_NAME'} || '';
    return '' if $file eq '' || $name eq '';
    my @folder = split m{/}, TextPath($file);
    my @address = grep { $_ ne '' } split m{/}, $name;
    pop @folder;
    pop @address;
    my $last;
    while (@address && @folder > 1 && $folder[-1] eq $address[-1]) {
        $last = pop @folder;
        pop @address;
    }
    my $top = join('/', @folder);
    $top = '/' if $top eq '';
    if (!@address && defined $last && TextPath($top) ne TextPath($root) && RealPath($top) ne RealPath($root)) {
        $top = ($top eq '/' ? '' : $top) . "/$last";
    }
    return $top;
}

# An absolute path with "/" separators, "." and ".." taken off as text, and
# no "/" at the end (but for the top folder itself).
sub TextPath {
    my ($path) = @_;
    $path =~ s{\\}{/}g;
    $path = "$FindBin::Bin/$path" unless $path =~ m{^/} || $path =~ /^[A-Za-z]:/;
    my ($drive) = $path =~ s{^([A-Za-z]:)}{} ? ($1) : ('');
    my @parts;
    foreach my $part (split m{/+}, $path) {
        next if $part eq '' || $part eq '.';
        if ($part eq '..') { pop @parts; } else { push @parts, $part; }
    }
    return $drive . '/' . join('/', @parts);
}

# The real path: links followed, as the system does, as far as the path
# exists (the rest, a folder not made yet, as written).
sub RealPath {
    my ($path) = @_;
    require Cwd;
    my $folder = $path;
    $folder =~ s{\\}{/}g;
    $folder = "$FindBin::Bin/$folder" unless $folder =~ m{^/} || $folder =~ /^[A-Za-z]:/;
    $folder =~ s{/+$}{};
    my $rest = '';
    until (-d $folder) {
        last unless $folder =~ s{/([^/]+)$}{};
        $rest = "/$1$rest";
    }
    $folder = '/' if $folder eq '';
    my $real = Cwd::realpath($folder);
    return TextPath($path) unless defined $real;
    $real =~ s{/+$}{};
    return TextPath($real . $rest);
}

# Whether `path` is `top` or lies under it (letter case ignored on Windows).
sub Inside {
    my ($path, $top) = @_;
    ($path, $top) = (lc $path, lc $top) if $NTServer eq 'Y' || $top =~ /^[A-Za-z]:/;
    $top =~ s{/+$}{};
    return 1 if $top eq '';
    return $path eq $top || index($path, "$top/") == 0;
}
