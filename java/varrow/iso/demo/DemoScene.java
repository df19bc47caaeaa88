package varrow.iso.demo;

import java.util.ArrayList;
import java.util.List;
import varrow.iso.pictures.PictureScene;

/** What the demo's pictures draw besides the results: the town and the players' published poses. */
final class DemoScene implements PictureScene {
    private final Town town;
    private final List<PlayerView> views;

    DemoScene(Town town, List<PlayerView> views) {
        this.town = town;
        this.views = views;
    }

    @Override
    public boolean exists(int x, int y, int z) {
        return town.exists(x, y, z);
    }

    @Override
    public boolean wallBetween(int ax, int ay, int bx, int by, int z) {
        return town.wallBetween(ax, ay, bx, by, z);
    }

    @Override
    public boolean isStairs(int x, int y, int z) {
        return town.isStairs(x, y, z);
    }

    @Override
    public List<Opening> openings() {
        List<Opening> result = new ArrayList<>();
        for (Town.Opening o : town.openings()) {
            if (o.kind == Town.Kind.DOORWAY) continue;  // nothing stands in a doorway
            result.add(new Opening(o.kind == Town.Kind.WINDOW, o.x, o.y, o.z, o.upEdge, o.open, o.seeThrough));
        }
        return result;
    }

    @Override
    public List<Curtain> curtains() {
        List<Curtain> result = new ArrayList<>();
        for (Town.Curtain c : town.curtains) result.add(new Curtain(c.x, c.y, c.z, c.edge, c.open));
        return result;
    }

    @Override
    public List<Lamp> lamps() {
        List<Lamp> result = new ArrayList<>();
        for (Town.Lamp l : town.lamps) result.add(new Lamp(l.x, l.y, l.z, l.r, l.g, l.b, l.on));
        return result;
    }

    @Override
    public List<Player> players() {
        List<Player> result = new ArrayList<>();
        for (PlayerView v : views) {
            if (v.published != null) result.add(v.publishedPlayer());
        }
        return result;
    }
}
